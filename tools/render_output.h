#pragma once
// Writing a rendered 32-bit surface (top-down rows of B, G, R, unused) to a
// file whose extension names the format.
#include <cstdint>
#include <string>
#include <vector>

struct RenderedSurface {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels; // 0x00RRGGBB, top row first
};

// True for the extensions WriteSurface understands (.bmp, .png, .ppm, any case).
bool IsSupportedOutput(const std::string& fileName);
// Writes the surface; raises Exception with a message on failure.
void WriteSurface(const RenderedSurface& surface, const std::string& fileName);
// Writes the surface as PNG whatever the file name says.
void WritePngSurface(const RenderedSurface& surface, const std::string& fileName);
