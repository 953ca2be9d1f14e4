#pragma once
// Form layouts: a small text format naming a form's components, their nesting
// and their properties.
//
//   object Form1: TForm1
//     Caption = 'Pelorim'
//     ClientWidth = 787
//     Font.Style = [fsBold]
//     object Image1: TImage
//       Align = alClient
//       Picture.Data = {07544269746D6170...}     bytes in hex
//       Picture.Data = resource 'ABOUT_PHOTO'    bytes of an embedded resource
//     end
//   end
//
// "inherited Name: TClass" changes a component that an earlier layout made,
// so a derived form reads its template's layout first and then its own.
// Strings are in single quotes ('' for a quote), lines may carry // comments.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/property_value.h"

class TComponent;
class TForm;

struct LayoutObject {
    bool Inherited = false;
    std::string Name;
    std::string ClassName;
    std::vector<std::pair<std::string, TPropertyValue>> Properties;
    std::vector<LayoutObject> Children;
    int Line = 0;
};

// Parses a layout; raises EReadError naming the source and line of a fault.
LayoutObject ParseFormLayout(const std::string& text, const std::string& sourceName);
// Parses the layout and builds or changes the form's components from it.
void ReadFormLayout(TForm& form, const std::string& text, const std::string& sourceName);
// The text of an embedded layout; raises EResNotFound when there is none.
std::string LoadLayoutResource(const std::string& name);

// Lets layouts create components of a class by its name.
using ComponentFactory = std::function<std::unique_ptr<TComponent>()>;
void RegisterComponentClass(const std::string& className, ComponentFactory factory);
