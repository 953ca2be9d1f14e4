// Form layouts: parsing, building components, inheriting a template, and
// stored pictures handed to the picture holder.
#include <gtest/gtest.h>

#include "picture/file_formats.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/resources.h"
#include "test_graphic.h"
#include "ui/form.h"
#include "ui/form_reader.h"
#include "ui/image.h"
#include "ui/std_controls.h"

namespace {

// Checks layout text at two depths. ParseFormLayout turns text into a tree of LayoutObject nodes,
// while TForm::ReadLayoutText builds live components that Required<T> then finds by name.
// kTemplate and kDerived are a pair: one form reads the first and then the second, in that order,
// because inherited entries need components that already exist. The picture tests also register a
// graphic class, which is state shared by the whole program, and take it back at their end.
const char* const kTemplate = R"(
object Box: TForm
  Caption = 'Template'
  ClientWidth = 300
  ClientHeight = 200
  Font.Name = 'MS Sans Serif'
  Font.Height = -11
  object Panel1: TPanel
    Left = 8
    Top = 8
    Width = 281
    Height = 161
    BevelInner = bvRaised
    BevelOuter = bvLowered
    ParentColor = True
    object Title: TLabel
      Left = 88
      Top = 16
      Caption = 'It''s a title' // quotes are doubled
    end
  end
  object OKButton: TButton
    Left = 111
    Top = 180
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
end
)";

// Inherited entries name components from kTemplate and state only what changes; a value left out,
// such as the panel's Left or the button's Width, keeps the template's. Extra is a plain object
// inside an inherited one, so it becomes a new child of the existing panel.
const char* const kDerived = R"(
inherited Box2: TForm
  Caption = 'Derivado'
  inherited Panel1: TPanel
    Width = 400
    inherited Title: TLabel
      Caption = 'Versão:'
      Font.Height = -16
      Font.Style = [fsBold]
    end
    object Extra: TLabel
      Left = 1
      Top = 2
      Caption = '1.0'
    end
  end
  inherited OKButton: TButton
    Left = 200
  end
end
)";

// Each call uses its own form, so component names from one case cannot clash with the next. Only
// EReadError is caught: a fault reported with an unrelated type escapes and fails the test.
std::string ReadError(const std::string& text) {
    TForm form;
    try {
        form.ReadLayoutText(text);
    } catch (const EReadError& e) {
        return e.Message();
    }
    // Contains none of the expected fragments, so a faulty text that is accepted still fails the
    // comparison.
    return "(no error)";
}

} // namespace

TEST(FormLayout, ParsesNestingValuesAndNamelessObjects) {
    LayoutObject root = ParseFormLayout(R"(object F: TForm
  A = -11
  B = $FF
  C = 'x''y'
  D = [fsBold, fsItalic]
  E = {0a FF
       10}
  G = alClient
  object TMenuItem
  end
end)",
                                        "test");
    EXPECT_EQ(root.Name, "F");
    // Stops the test before the fixed indexes below could run past the end. Properties keep their
    // order in the text.
    ASSERT_EQ(root.Properties.size(), 6u);
    EXPECT_EQ(root.Properties[0].second.Int, -11);
    EXPECT_EQ(root.Properties[1].second.Int, 255);
    EXPECT_EQ(root.Properties[2].second.Text, "x'y");
    EXPECT_EQ(root.Properties[3].second.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    // Spaces and the line break inside the braces only separate digits: 0a, FF and 10 give three
    // bytes.
    EXPECT_EQ(root.Properties[4].second.Bytes,
              (std::vector<std::byte>{std::byte{0x0a}, std::byte{0xff}, std::byte{0x10}}));
    EXPECT_EQ(root.Properties[5].second.Text, "alClient");
    ASSERT_EQ(root.Children.size(), 1u);
    // With no colon, the single word after object is the class and the name stays empty.
    EXPECT_EQ(root.Children[0].Name, "");
    EXPECT_EQ(root.Children[0].ClassName, "TMenuItem");
}

// The first five texts break the grammar. From TNoSuchClass on, the text is well formed and the
// fault appears only when components are built or their properties are set.
TEST(FormLayout, FaultsNameTheLineAndCause) {
    struct Case {
        const char* text;
        const char* expected; // part of the message
    } cases[] = {
        {"object F: TForm\n  Caption = 'open\nend", "line 2: unterminated string"},
        {"object F: TForm\n  X = {0A1}\nend", "odd number of hexadecimal digits"},
        {"object F: TForm\n  X = {0G}\nend", "hexadecimal digit"},
        {"object F: TForm\n  Caption = 'x'\n", "'end' was expected"},
        {"object F: TForm\nend\nend", "text after the last end"},
        {"object F: TForm\n  object A: TNoSuchClass\n  end\nend", "class TNoSuchClass not found"},
        {"object F: TForm\n  object P: TPanel\n    Bogus = 1\n  end\nend", "Property Bogus does not exist"},
        {"object F: TForm\n  object P: TPanel\n    Left = 'x'\n  end\nend", "Invalid property value"},
        {"object F: TForm\n  inherited Missing: TPanel\n  end\nend", "no inherited component Missing"},
        {"object F: TForm\n  object P: TPanel\n  end\n  object P: TPanel\n  end\nend",
         "named P already exists"},
        {"object F: TForm\n  object B: TButton\n    OnClick = NoSuchMethod\n  end\nend", "NoSuchMethod"},
        {"object F: TForm\n  Menu = Nothing\nend", "Nothing is not a main menu"},
    };
    for (const Case& c : cases)
        EXPECT_NE(ReadError(c.text).find(c.expected), std::string::npos) << ReadError(c.text);
}

// The second read works on the components of the first instead of replacing them, and the root
// takes the derived name.
TEST(FormLayout, DerivedLayoutChangesTheTemplatesComponentsAndAddsItsOwn) {
    TForm form;
    form.ReadLayoutText(kTemplate);
    form.ReadLayoutText(kDerived);
    EXPECT_EQ(form.Name(), "Box2");
    EXPECT_EQ(form.Caption(), "Derivado");
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 200);

    auto* panel = form.Required<TPanel>("Panel1");
    // Only Width was overridden: the right edge is 8 + 400 = 408, and the bottom stays at 8 + 161
    // = 169.
    EXPECT_EQ(panel->BoundsRect(), Rect(8, 8, 408, 169));
    EXPECT_EQ(panel->BevelInner(), bvRaised);
    EXPECT_EQ(panel->BevelOuter(), bvLowered);

    auto* title = form.Required<TLabel>("Title");
    EXPECT_EQ(title->Caption(), "Versão:");
    EXPECT_EQ(title->Parent(), panel);
    // Giving the label its own Font values detaches it from its parent's font. The negative height
    // -16 is a character height in pixels, hence pixel size 16.
    EXPECT_FALSE(title->ParentFont());
    EXPECT_EQ(title->Widget()->font().pixelSize(), 16);
    EXPECT_TRUE(title->Widget()->font().bold());

    auto* extra = form.Required<TLabel>("Extra");
    EXPECT_EQ(extra->Parent(), panel);
    // The Qt widgets must nest as the components do, or the label would be placed relative to the
    // wrong window.
    EXPECT_EQ(extra->Widget()->parentWidget(), panel->Widget());

    auto* ok = form.Required<TButton>("OKButton");
    // Left moves to 200 while the template's size stays: 200 + 75 = 275 and 180 + 25 = 205.
    EXPECT_EQ(ok->BoundsRect(), Rect(200, 180, 275, 205));
    EXPECT_TRUE(ok->Default());
    EXPECT_EQ(ok->ModalResult(), 1);
}

TEST(FormLayout, LabelsSizeThemselvesToTheirText) {
    TForm form;
    form.ReadLayoutText(R"(object F: TForm
  Font.Height = -11
  object Short: TLabel
    Width = 425
    Height = 20
    Caption = 'Ab'
  end
  object Long: TLabel
    Caption = 'Ab Ab Ab Ab Ab Ab'
  end
  object Big: TLabel
    Caption = 'Ab'
    Font.Height = -16
  end
  object Fixed: TLabel
    AutoSize = False
    Width = 425
    Height = 20
    Caption = 'Ab'
  end
end)");
    auto* shortLabel = form.Required<TLabel>("Short");
    // The stored size is the designer's; the text decides.
    EXPECT_LT(shortLabel->Width(), 425);
    EXPECT_GT(shortLabel->Width(), 0);
    // Six times the letters plus five spaces, so a factor of three holds without knowing the
    // font's exact widths.
    EXPECT_GT(form.Required<TLabel>("Long")->Width(), 3 * shortLabel->Width());
    // Big sets its font after its caption, so the label has to measure itself again when the font
    // changes, not just when the text does.
    EXPECT_GT(form.Required<TLabel>("Big")->Height(), shortLabel->Height());
    EXPECT_GT(form.Required<TLabel>("Big")->Width(), shortLabel->Width());
    EXPECT_EQ(form.Required<TLabel>("Fixed")->BoundsRect(), Rect(0, 0, 425, 20));
}

TEST(FormLayout, PictureDataReachesThePictureInlineOrFromAResource) {
    TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::StaticClass());
    // The resource entry points into this vector and stays registered after the test, so static
    // storage keeps the pointer valid.
    static const std::vector<std::byte> stored = StoredTestGraphic(32, 24, RGB(1, 2, 3));
    RegisterResource(
        {10, "TEST_PICTURE", reinterpret_cast<const unsigned char*>(stored.data()), stored.size()});

    TForm form;
    form.ReadLayoutText("object F: TForm\n"
                        "  object Inline: TImage\n"
                        "    Picture.Data = {" +
                        StoredTestGraphicHex(65, 57, RGB(9, 9, 9)) +
                        "}\n"
                        "  end\n"
                        "  object FromResource: TImage\n"
                        "    Picture.Data = resource 'TEST_PICTURE'\n"
                        "  end\n"
                        "end");
    TPicture* inlinePicture = form.Required<TImage>("Inline")->Picture();
    ASSERT_NE(inlinePicture->Graphic(), nullptr);
    EXPECT_STREQ(inlinePicture->Graphic()->ClassName(), "TTestGraphic");
    // The inline picture is 65 x 57 and the resource 32 x 24, so a mix-up of the two sources would
    // show.
    EXPECT_EQ(inlinePicture->Width(), 65);
    EXPECT_EQ(inlinePicture->Height(), 57);
    TPicture* resourcePicture = form.Required<TImage>("FromResource")->Picture();
    EXPECT_EQ(resourcePicture->Width(), 32);
    EXPECT_EQ(static_cast<TTestGraphic*>(resourcePicture->Graphic())->FColor, RGB(1, 2, 3));

    // A missing resource stops the form, as a missing picture would stop start-up.
    TForm broken;
    EXPECT_THROW(broken.ReadLayoutText("object F: TForm\n  object I: TImage\n    Picture.Data = resource "
                                       "'NO_SUCH'\n  end\nend"),
                 EResNotFound);
    TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
}

TEST(FormLayout, TruncatedPictureDataFailsWithTheReadersError) {
    TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::StaticClass());
    std::string hex = StoredTestGraphicHex(1, 1, 0);
    // Two digits are one whole byte. The digit count stays even, so the parser accepts the block
    // and the failure comes from reading the picture.
    hex.resize(hex.size() - 2);
    TForm form;
    EXPECT_THROW(form.ReadLayoutText("object F: TForm\n  object I: TImage\n    Picture.Data = {" + hex +
                                     "}\n  end\nend"),
                 EReadError);
    TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
}

TEST(FormLayout, SurvivesAnyBytes) {
    // Deep nesting is refused rather than recursed into.
    std::string deep;
    // No object is ever closed, so the depth grows with each line; one level of recursion for each
    // could exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        deep += "object A: TPanel\n";
    EXPECT_THROW(ParseFormLayout(deep, "deep"), EReadError);

    // Random bytes and random cuts of a real layout either parse or fail with EReadError.
    std::string real = kTemplate;
    // A fixed seed makes each run try the same texts, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        // The remainder is below the template's size, so the cut always drops at least one
        // character and may leave nothing.
        std::string text = real.substr(0, next() % real.size());
        // Changes at most three bytes. The empty check also keeps the remainder below from
        // dividing by zero.
        for (int flips = next() % 4; flips > 0 && !text.empty(); --flips)
            text[next() % text.size()] = static_cast<char>(next() >> 8);
        // There is no assertion on the outcome: the test fails if another exception escapes or the
        // parser crashes.
        try {
            ParseFormLayout(text, "random");
        } catch (const EReadError&) {
        } catch (const EResNotFound&) {
        }
    }
}
