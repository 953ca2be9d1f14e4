#pragma once
// Reading kept files (fixtures, corpora) and writing scratch files in tests.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files in `folder` whose name ends in `extension` (".bmp"), in name order
// so that a failure names the same file on every run.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                                  const std::string& extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Writes `bytes` to `path`, replacing what was there.
inline void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// `name` in this test program's scratch folder (one per process, under the
// system's temporary folder), made on first use and removed when the program ends.
inline std::string ScratchPath(const std::string& name) {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("pelorim-tests-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return (folder.path / name).string();
}

// A scratch file holding `bytes`; returns its path.
inline std::string WriteScratchFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string path = ScratchPath(name);
    WriteFileBytes(path, bytes);
    return path;
}

inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// Writes an enhanced metafile of `count` records, each an ellipse filling the
// whole picture: slow to draw on purpose.
inline void WriteEllipses(const std::string& path, std::uint32_t count) {
    const std::uint32_t size = 108 + 24 * count + 20;
    std::vector<std::uint8_t> header;
    // Type and size, bounds, frame (0.01 mm), signature, version, bytes,
    // records, handles and reserved (16 bits each), description and palette,
    // the reference device in pixels and millimetres, pixel format, OpenGL and
    // micrometres.
    const std::pair<std::uint32_t, int> fields[] = {
        {1, 4},   {108, 4},  {0, 4},    {0, 4},          {199, 4},     {199, 4},    {0, 4},
        {0, 4},   {5292, 4}, {5292, 4}, {0x464D4520, 4}, {0x10000, 4}, {size, 4},   {count + 2, 4},
        {1, 2},   {0, 2},    {0, 4},    {0, 4},          {0, 4},       {1920, 4},   {1080, 4},
        {508, 4}, {286, 4},  {0, 4},    {0, 4},          {0, 4},       {508000, 4}, {286000, 4}};
    for (const auto& [value, bytes] : fields)
        PutLittleEndian(header, value, bytes);
    std::vector<std::uint8_t> ellipse, end;
    for (std::uint32_t v : {42u, 24u, 0u, 0u, 199u, 199u})
        PutLittleEndian(ellipse, v, 4);
    for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u})
        PutLittleEndian(end, v, 4);
    std::ofstream file(path, std::ios::binary);
    auto put = [&file](const std::vector<std::uint8_t>& bytes) {
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put(header);
    for (std::uint32_t i = 0; i < count; ++i)
        put(ellipse);
    put(end);
}
