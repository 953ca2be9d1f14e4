#include "ui/menus.h"

#include <QCoreApplication>

#include "platform/rtl/exceptions.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

// Menu captions mark an access key with "&", as Qt does.
QString MenuText(const std::string& caption) {
    // An item without a caption still shows as an entry of some width.
    if (caption.empty())
        return QStringLiteral("    ");
    return QString::fromStdString(caption);
}

// The bar is the window's own, never the desktop's global menu. Said before
// the bar exists, this also spares the toolkit asking the session bus
// whether the desktop offers one.
std::unique_ptr<QMenuBar> MakeWindowMenuBar() {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    return std::make_unique<QMenuBar>();
}

} // namespace

TMenuItem::TMenuItem() : FAction(new QAction) {
    FAction->setText(MenuText(""));
    QObject::connect(FAction.data(), &QAction::triggered, [this] { Triggered(); });
}

// The form frees sub-items before their parent; deleting an action takes it
// out of every menu that shows it.
TMenuItem::~TMenuItem() {
    delete FAction.data();
}

void TMenuItem::SetCaption(const std::string& caption) {
    FCaption = caption;
    UpdateAction();
}

void TMenuItem::SetChecked(bool checked) {
    FChecked = checked;
    UpdateAction();
}

void TMenuItem::SetAutoCheck(bool value) {
    FAutoCheck = value;
    UpdateAction();
}

void TMenuItem::UpdateAction() {
    if (!FAction)
        return;
    FAction->setText(MenuText(FCaption));
    FAction->setCheckable(FAutoCheck || FChecked);
    FAction->setChecked(FChecked);
}

void TMenuItem::Add(TMenuItem* item) {
    if (!FMenu) {
        FMenu = std::make_unique<QMenu>();
        FAction->setMenu(FMenu.get());
    }
    FItems.push_back(item);
    FMenu->addAction(item->Action());
}

void TMenuItem::Click() {
    if (FAutoCheck)
        SetChecked(!FChecked);
    if (FOnClick)
        FOnClick(this);
}

void TMenuItem::Triggered() {
    // Qt has already toggled a checkable action; the item's own state decides.
    UpdateAction();
    try {
        Click();
    } catch (...) {
        if (Application)
            Application->HandleException(this);
    }
}

void TMenuItem::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Caption")
        SetCaption(value.AsString());
    else if (name == "Checked")
        SetChecked(value.AsBool());
    else if (name == "AutoCheck")
        SetAutoCheck(value.AsBool());
    else if (name == "OnClick")
        FOnClick = Owner()->FindMethod(value.AsIdent());
    else
        TComponent::SetProperty(name, value);
}

void TMenuItem::InsertChild(TComponent* child) {
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (!item)
        TComponent::InsertChild(child);
    Add(item);
}

TMainMenu::TMainMenu() : FBar(MakeWindowMenuBar()) {}

TMainMenu::~TMainMenu() = default;

void TMainMenu::Add(TMenuItem* item) {
    FItems.push_back(item);
    FBar->addAction(item->Action());
}

void TMainMenu::SetProperty(const std::string& name, const TPropertyValue& value) {
    // The bar is always drawn by the toolkit itself.
    if (name == "OwnerDraw")
        value.AsBool();
    else
        TComponent::SetProperty(name, value);
}

void TMainMenu::InsertChild(TComponent* child) {
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (!item)
        TComponent::InsertChild(child);
    Add(item);
}
