/*
 * Turns layout text into components on a form in two passes. A recursive-descent parser reads the
 * whole text into a tree of LayoutObject values; a builder then walks the tree, creating
 * components through a table of factories or finding those an earlier layout made, and hands the
 * properties to SetProperty. Parsing ends before building starts, so a syntax error leaves the
 * form unchanged, while an error during building leaves in place what was built before it. The
 * factory table is shared by all layouts, so a class must be registered before a layout that
 * creates it is built.
 */
#include "ui/form_reader.h"

#include <cctype>
#include <map>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/resources.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/menus.h"
#include "ui/std_controls.h"

namespace {

// Works directly on the characters with one position, FPos, and no separate token list. Methods
// that read a token skip the blanks before it and stop right after it, so callers need not clean
// up behind them.
class LayoutParser {
  public:
    LayoutParser(const std::string& text, const std::string& source) : FText(text), FSource(source) {}

    LayoutObject ParseRoot() {
        SkipBlanks();
        LayoutObject root = ParseObject();
        SkipBlanks();
        // Without this check a surplus "end" or a second root object would be dropped silently.
        if (FPos < FText.size())
            Fail("text after the last end");
        return root;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EReadError("Error in " + FSource + " line " + std::to_string(FLine) + ": " + what);
    }

    // The zero character stands for the end of the text; it matches no symbol the parser looks
    // for, so callers can compare without a bounds check.
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }

    // Line counting happens here alone. That is enough because the other readers do not step over
    // a newline: names and numbers stop at it and strings reject it.
    void SkipBlanks() {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == '\n') {
                ++FLine;
                ++FPos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++FPos;
            } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                // The newline stays unread so that the next turn of the loop counts it.
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    // The dot belongs to a name, so "Font.Style" is read as one property name. The cast matters
    // because the ctype functions are undefined for negative char values.
    static bool IsNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    }

    std::string Name() {
        SkipBlanks();
        char c = Peek();
        if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_'))
            Fail("a name was expected");
        std::size_t start = FPos;
        while (FPos < FText.size() && IsNameChar(FText[FPos]))
            ++FPos;
        return FText.substr(start, FPos - start);
    }

    void Expect(char symbol) {
        SkipBlanks();
        if (Peek() != symbol)
            Fail(std::string("'") + symbol + "' was expected");
        ++FPos;
    }

    // Expects the position at the keyword, as both callers have skipped the blanks before it, so
    // Line is the keyword's own line.
    LayoutObject ParseObject() {
        // Real forms nest a few levels; a runaway nesting must not exhaust the stack.
        if (++FDepth > kMaxDepth)
            Fail("objects nested too deeply");
        LayoutObject object;
        object.Line = FLine;
        std::string keyword = Name();
        if (keyword != "object" && keyword != "inherited")
            Fail("'object' or 'inherited' was expected");
        object.Inherited = keyword == "inherited";
        std::string first = Name();
        SkipBlanks();
        // With a colon the first word is the name and the second the class; without one the single
        // word is the class and the name stays empty.
        if (Peek() == ':') {
            ++FPos;
            object.Name = first;
            object.ClassName = Name();
        } else {
            object.ClassName = first;
        }
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size())
                Fail("'end' was expected");
            std::size_t mark = FPos;
            int markLine = FLine;
            std::string word = Name();
            if (word == "end")
                return object;
            // The nested call reads the keyword itself to set Inherited, so the position goes back
            // to the start of the word.
            if (word == "object" || word == "inherited") {
                FPos = mark;
                FLine = markLine;
                object.Children.push_back(ParseObject());
                continue;
            }
            Expect('=');
            // A list, not a map: properties keep their written order, and a repeated name is kept
            // and applied twice.
            object.Properties.emplace_back(word, Value());
        }
    }

    // The first character decides the kind. A bare word such as alClient stays an Identifier,
    // whose meaning is left to the component that receives it.
    TPropertyValue Value() {
        SkipBlanks();
        TPropertyValue v;
        char c = Peek();
        if (c == '\'') {
            v.kind = TPropertyValue::Kind::String;
            v.Text = QuotedString();
        } else if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = TPropertyValue::Kind::Integer;
            v.Int = Integer();
        } else if (c == '[') {
            ++FPos;
            v.kind = TPropertyValue::Kind::Set;
            SkipBlanks();
            // An empty set gives no items, and a comma before the closing bracket is accepted. At
            // the end of the text Name fails, which ends the loop.
            while (Peek() != ']') {
                v.Items.push_back(Name());
                SkipBlanks();
                if (Peek() == ',')
                    ++FPos;
                else if (Peek() != ']')
                    Fail("',' or ']' was expected");
                SkipBlanks();
            }
            ++FPos;
        } else if (c == '{') {
            ++FPos;
            v.kind = TPropertyValue::Kind::Binary;
            v.Bytes = HexBytes();
        } else {
            std::string word = Name();
            if (word == "resource") {
                SkipBlanks();
                if (Peek() != '\'')
                    Fail("a resource name in quotes was expected");
                std::string resource = QuotedString();
                // The bytes are fetched while parsing, so a missing resource is reported before
                // the form is touched.
                auto bytes = FindResource(RT_RCDATA, resource);
                if (bytes.data() == nullptr)
                    throw EResNotFound("Resource " + resource + " not found");
                v.kind = TPropertyValue::Kind::Binary;
                v.Bytes.assign(bytes.begin(), bytes.end());
                v.Text = resource;
            } else {
                v.kind = TPropertyValue::Kind::Identifier;
                v.Text = word;
            }
        }
        return v;
    }

    // Expects the position at the opening quote. A doubled quote yields one quote and a single one
    // ends the string: 'It''s' gives It's. Slashes inside are plain text, since blanks are not
    // skipped here.
    std::string QuotedString() {
        ++FPos; // opening quote
        std::string s;
        for (;;) {
            if (FPos >= FText.size() || FText[FPos] == '\n')
                Fail("unterminated string");
            char c = FText[FPos++];
            if (c != '\'') {
                s += c;
            } else if (Peek() == '\'') {
                s += '\'';
                ++FPos;
            } else {
                return s;
            }
        }
    }

    // The sign comes before the base mark: -$1F is read as 1, then 1 * 16 + 15 = 31, and returned
    // as -31.
    std::int64_t Integer() {
        bool negative = false;
        if (Peek() == '-') {
            negative = true;
            ++FPos;
        }
        int base = 10;
        if (Peek() == '$') {
            base = 16;
            ++FPos;
        }
        std::int64_t value = 0;
        int digits = 0;
        while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos]))) {
            char c = FText[FPos];
            if (base == 10 && !std::isdigit(static_cast<unsigned char>(c)))
                break;
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
            value = value * base + d;
            // Testing after each digit keeps the next multiplication far inside 64 bits, however
            // long the number is.
            if (value > (std::int64_t{1} << 40))
                Fail("number too large");
            ++FPos;
            ++digits;
        }
        if (digits == 0)
            Fail("a number was expected");
        return negative ? -value : value;
    }

    std::vector<std::byte> HexBytes() {
        std::vector<std::byte> bytes;
        // The first digit of a pair waits here, -1 meaning none. For 4A, 4 is held, then 4 * 16 +
        // 10 = 74 is stored. Blanks and line breaks may fall anywhere, even inside a pair.
        int high = -1;
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size())
                Fail("'}' was expected");
            char c = FText[FPos++];
            if (c == '}')
                break;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail("a hexadecimal digit was expected");
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<std::byte>(high * 16 + d));
                high = -1;
            }
        }
        if (high >= 0)
            Fail("odd number of hexadecimal digits");
        return bytes;
    }

    static constexpr int kMaxDepth = 64;
    // A reference, so the text must outlive the parser; ParseFormLayout uses the parser as a
    // temporary within one call.
    const std::string& FText;
    std::string FSource;
    std::size_t FPos = 0;
    int FLine = 1;
    int FDepth = 0;
};

std::map<std::string, ComponentFactory>& ComponentClasses() {
    // Built on first use, so registration also works from the initializers of static objects
    // elsewhere.
    static std::map<std::string, ComponentFactory> classes = {
        {"TImage", [] { return std::make_unique<TImage>(); }},
        {"TPanel", [] { return std::make_unique<TPanel>(); }},
        {"TLabel", [] { return std::make_unique<TLabel>(); }},
        {"TButton", [] { return std::make_unique<TButton>(); }},
        {"TMainMenu", [] { return std::make_unique<TMainMenu>(); }},
        {"TMenuItem", [] { return std::make_unique<TMenuItem>(); }},
        {"TOpenPictureDialog", [] { return std::make_unique<TOpenPictureDialog>(); }},
    };
    return classes;
}

class LayoutBuilder {
  public:
    LayoutBuilder(TForm& form, const std::string& source) : FForm(form), FSource(source) {}

    void Build(const LayoutObject& root) {
        // An unnamed root keeps the name the form already has. The root's class is not compared
        // with the form's.
        if (!root.Name.empty())
            FForm.SetName(root.Name);
        // Properties and children are separate lists, so a property written after a nested object
        // is still applied before that object is built.
        ApplyProperties(FForm, root);
        for (const LayoutObject& child : root.Children)
            BuildChild(child, FForm);
    }

  private:
    void BuildChild(const LayoutObject& object, TComponent& parent) {
        TComponent* component = object.Inherited ? Existing(object) : Create(object, parent);
        ApplyProperties(*component, object);
        for (const LayoutObject& child : object.Children)
            BuildChild(child, *component);
    }

    // Searches the whole form by name, so the component stays under its present parent wherever
    // the layout nests it. The class must match exactly; naming a base class fails.
    TComponent* Existing(const LayoutObject& object) {
        TComponent* component = FForm.FindComponent(object.Name);
        if (component == nullptr || object.ClassName != component->ClassName())
            Fail(object.Line, "no inherited component " + object.Name + ": " + object.ClassName);
        return component;
    }

    TComponent* Create(const LayoutObject& object, TComponent& parent) {
        auto& classes = ComponentClasses();
        auto it = classes.find(object.ClassName);
        if (it == classes.end())
            Fail(object.Line, "class " + object.ClassName + " not found");
        std::unique_ptr<TComponent> created = it->second();
        created->SetName(object.Name);
        // The form takes ownership first; the parent is then given a plain pointer. Properties
        // follow once the component is in place.
        TComponent* component = FForm.AddComponent(std::move(created));
        parent.InsertChild(component);
        return component;
    }

    void ApplyProperties(TComponent& component, const LayoutObject& object) {
        for (const auto& [name, value] : object.Properties) {
            try {
                component.SetProperty(name, value);
            } catch (const EReadError& e) {
                // Adds the source and the line where the object starts, as properties carry no
                // line of their own; hence "near line". Exceptions of other types pass through
                // unchanged.
                Fail(object.Line, e.Message());
            }
        }
    }

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw EReadError("Error in " + FSource + " near line " + std::to_string(line) + ": " + what);
    }

    TForm& FForm;
    std::string FSource;
};

} // namespace

LayoutObject ParseFormLayout(const std::string& text, const std::string& sourceName) {
    return LayoutParser(text, sourceName).ParseRoot();
}

void ReadFormLayout(TForm& form, const std::string& text, const std::string& sourceName) {
    LayoutBuilder(form, sourceName).Build(ParseFormLayout(text, sourceName));
}

std::string LoadLayoutResource(const std::string& name) {
    auto bytes = FindResource(RT_RCDATA, name);
    // A null pointer, not a zero size, marks a missing resource.
    if (bytes.data() == nullptr)
        throw EResNotFound("Resource " + name + " not found");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void RegisterComponentClass(const std::string& className, ComponentFactory factory) {
    // Registering a name again replaces its factory, including a built-in one; components already
    // created are not affected.
    ComponentClasses()[className] = std::move(factory);
}
