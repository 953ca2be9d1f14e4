#pragma once
// File names in the order the desktop's file managers list them: runs of
// digits by their value ("img2" before "img10"), everything else character
// by character with case ignored, and names that still compare equal
// ("IMG1" and "img1", "a01" and "a1") by their exact bytes.
#include <string>
#include <string_view>

class NaturalName {
  public:
    explicit NaturalName(std::string name);
    const std::string& Name() const { return FName; }

    friend bool operator<(const NaturalName& a, const NaturalName& b);

  private:
    std::string FName;
    // The name case-folded, one code point a character, made once so that
    // sorting a large folder does not fold each name at every comparison.
    std::u32string FKey;
};

// Below zero, zero or above zero as a sorts before, with or after b when
// only the natural order with case ignored is asked (no tie-break).
int CompareNaturally(std::u32string_view a, std::u32string_view b);
