#include "app/startup.h"

#include "app/unit1.h"
#include "app/units.h"
#include "platform/rtl/streams.h"
#include "ui/application.h"

void StartUp(const std::vector<std::string>& arguments) {
    InitializeUnits();
    Application->Initialize();
    Application->CreateForm(Form1);
    if (!arguments.empty()) {
        // A relative name means the folder the program was started in, which
        // the dialog's full paths do not depend on.
        std::string fileName = ExpandFileName(arguments.front());
        Application->QueueCommand(Form1, [fileName] { Form1->OpenPicture(fileName); });
    }
}
