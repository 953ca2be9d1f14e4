#pragma once
// A picture kind for testing the model without real readers: its data are the
// stream's bytes; data starting with 'X' is rejected.
#include <string>
#include <vector>

#include "picture/graphic.h"

class FakeGraphic : public TGraphic {
  public:
    // Class references with chosen names, so tests can build registries of any shape.
    static TGraphicClass Kind(const char* name, TGraphicClass parent = nullptr);
    explicit FakeGraphic(TGraphicClass kind) : FKind(kind) {}

    TGraphicClass ClassType() const override { return FKind; }
    void Draw(TCanvas*, const TRect&) override {}
    bool GetEmpty() override { return FData.empty(); }
    int GetHeight() override { return FData.empty() ? 0 : 1; }
    int GetWidth() override { return static_cast<int>(FData.size()); }
    void SetHeight(int) override {}
    void SetWidth(int) override {}
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;
    void Assign(TPersistent* source) override;
    void LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) override {}
    void SaveToClipboardFormat(WORD&, HANDLE&, HPALETTE&) override {}

    std::string FData;

  private:
    TGraphicClass FKind;
};
