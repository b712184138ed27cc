/*
 * Reads another process's memory through /proc/<pid>/mem. The constructor asks nm for the linked
 * addresses of the record's pointer and of the table of field offsets; found() shifts them to
 * where the image is mapped, then loads the table and the pointer. From then on an accessor adds a
 * field's offset to that pointer and reads afresh, so it sees the running program's current value.
 * Where the image has no table of its own, layoutfrom() has to succeed before found() can.
 */
#include "record.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <elf.h>

namespace fs = std::filesystem;

namespace {

// Where `name` lies in the image, as its symbols say (`kind` as nm lists it); 0 where they do not.
unsigned long long symboladdress(const std::string& nm, const std::string& symbols, const std::string& kind,
                                 const std::string& name)
{
    const std::string command = "'" + nm + "' '" + symbols + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> list(popen(command.c_str(), "r"), pclose);
    char line[512];
    unsigned long long address = 0;
    // The blank before the name and the newline after it make the match whole: "values" does not
    // match "oldvalues". stoull stops at the blank after the address.
    while (list && fgets(line, sizeof line, list.get()))
        if (std::string(line).find(" " + kind + " " + name + "\n") != std::string::npos)
            address = std::stoull(line, nullptr, 16);
    return address;
}

// Where the image was linked to start: 0 where it is position-independent.
unsigned long long elflinkbase(const std::string& image)
{
    Elf64_Ehdr header{};
    std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    // A file that cannot be read leaves the header zeroed and so counts as position-independent.
    return header.e_type == ET_EXEC ? 0x400000 : 0;
}

// A Windows build's file as its headers describe it (64-bit): where it was linked to start, and where in
// the file each section's addresses lie.
struct WindowsFile {
    struct Section {
        // `start` is relative to the link base, `offset` to the start of the file; layoutfrom()
        // converts from one to the other.
        std::uint32_t size, start, offset;
    };
    unsigned long long base = 0;
    std::vector<Section> sections;
};

// Serves files and process memory alike. The value starts zeroed, so a failed open or seek yields
// 0, which callers take as "not there".
template <typename T> T readat(const std::string& path, unsigned long long offset)
{
    T value{};
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

WindowsFile windowsfile(const std::string& exe)
{
    WindowsFile file;
    const auto pe = readat<std::uint32_t>(exe, 0x3c);
    const auto sections = readat<std::uint16_t>(exe, pe + 6);
    const auto optional = readat<std::uint16_t>(exe, pe + 20);
    file.base = readat<std::uint64_t>(exe, pe + 24 + 24);
    for (unsigned i = 0; i < sections; ++i) {
        // The section table follows the 24 bytes of signature and file header and the optional
        // header, 40 bytes an entry. With `pe` 128 and `optional` 240 the first entry is at 392,
        // the second at 432.
        const unsigned long long entry = pe + 24 + optional + 40 * i;
        file.sections.push_back({readat<std::uint32_t>(exe, entry + 8), readat<std::uint32_t>(exe, entry + 12),
                                 readat<std::uint32_t>(exe, entry + 20)});
    }
    return file;
}

// Where `pid` has mapped the start of `image`; 0 where it has not.
unsigned long long mapped(pid_t pid, const std::string& image)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    unsigned long long base = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.size() > image.size() && line.compare(line.size() - image.size(), image.size(), image) == 0) {
            const unsigned long long start = std::stoull(line, nullptr, 16);
            // An image is mapped in several pieces, a line for each; the lowest start is the one
            // that linked addresses count from.
            base = base ? std::min(base, start) : start;
        }
    return base;
}

}  // namespace

Record::Record(pid_t pid, std::string image, const std::string& nm, const std::string& symbols,
               unsigned long long linkbase)
    : pid(pid), image(std::move(image)), symbol(symboladdress(nm, symbols, "B", "values")),
      layoutsymbol(symboladdress(nm, symbols, "R", "recordlayout")), linkbase(linkbase)
{
}

// The path is made canonical because mapped() compares it with the resolved paths in
// /proc/<pid>/maps; fs::canonical throws where the file does not exist.
Record::Record(pid_t pid, const std::string& image)
    : Record(pid, fs::canonical(image).string(), "nm", image, elflinkbase(image))
{
}

bool Record::layoutfrom(const std::string& nm, const std::string& symbols)
{
    const unsigned long long address = symboladdress(nm, symbols, "R", "recordlayout");
    const WindowsFile file = windowsfile(symbols);
    // With base 0x140000000, address 0x140003010 lies 0x3010 into the image; a section with start
    // 0x3000 and offset 0x1800 puts it at 0x1810 in the file.
    for (const WindowsFile::Section& s : file.sections)
        if (address && address - file.base >= s.start && address - file.base < s.start + s.size) {
            layout = readat<decltype(layout)>(symbols, s.offset + address - file.base - s.start);
            return layoutgiven = true;
        }
    return false;
}

unsigned long long windowslinkbase(const std::string& exe)
{
    return windowsfile(exe).base;
}

bool Record::found()
{
    if (!symbol || !(layoutsymbol || layoutgiven))
        return false;
    // A record found earlier is kept while it still reads as filled in; once its process is gone
    // the reads give 0 and the search starts again.
    if (filledin())
        return true;
    std::vector<pid_t> candidates;
    if (pid) {
        candidates.push_back(pid);
    } else {
        for (const auto& entry : fs::directory_iterator("/proc"))
            if (const std::string name = entry.path().filename(); name.find_first_not_of("0123456789") == std::string::npos)
                candidates.push_back(std::stoi(name));
    }
    for (const pid_t candidate : candidates)
        if (const unsigned long long base = mapped(candidate, image)) {
            mem = "/proc/" + std::to_string(candidate) + "/mem";
            running = candidate;
            if (layoutsymbol)
                layout = read<decltype(layout)>(base + layoutsymbol - linkbase);
            // `values` is itself a pointer, so this reads where the record lies. Symbol 0x4010,
            // link base 0 and a mapping at 0x555555554000 give 0x555555558010. Before the program
            // sets it the result is 0, and found() can simply be called again.
            record = read<unsigned long long>(base + symbol - linkbase);
            return filledin();
        }
    return false;
}

bool Record::filledin()
{
    // A non-null pointer is not enough: the width of 800 shows that start-up has written the
    // fields.
    return record && field<int>(RecordField::iWidth) == 800;
}

std::pair<int, int> Record::view()
{
    // The search's result can be ignored: with no record the field reads fail and give 0.
    if (!record)
        found();
    return {field<int>(RecordField::camera, 0), field<int>(RecordField::camera, 1)};
}

int Record::ticks()
{
    if (!record)
        found();
    return field<int>(RecordField::drehen);
}

int Record::frames()
{
    if (!record)
        found();
    return field<int>(RecordField::fps);
}

int Record::walked()
{
    if (!record)
        found();
    return field<int>(RecordField::ppos, 2);
}

long long Record::tupdate()
{
    if (!record)
        found();
    // A timeval's two parts have the same width on every platform built for: how far apart they lie.
    const unsigned width = layout[int(RecordField::tupdate_usec)] - layout[int(RecordField::tupdate)];
    // Offsets 40 and 44 mean 4-byte parts, 40 and 48 mean 8-byte ones; reading the wrong width
    // would mix both parts into one number.
    const auto part = [&](RecordField f) {
        return width == 4 ? (long long)field<std::int32_t>(f) : (long long)field<std::int64_t>(f);
    };
    return part(RecordField::tupdate) * 1000000 + part(RecordField::tupdate_usec);
}

std::string Record::told()
{
    if (!record && !found())
        return "the program's record was not found";
    std::ostringstream s;
    s << "the program's record: pitch " << view().first << ", yaw " << view().second << ", " << ticks() << " ticks";
    s << ", the last motion left the pointer at (" << field<int>(RecordField::pointer, 0) << ", "
      << field<int>(RecordField::pointer, 1) << ") on the screen"
      << (field<bool>(RecordField::pointerseen) ? "" : " (none since it entered or left)") << ", the movement read from "
      << (field<bool>(RecordField::devicemotion) ? "the devices" : "positions");
    return s.str();
}

template <typename T> T Record::field(RecordField f, int index)
{
    // `index` counts elements, not bytes: for an int field at offset 16, index 1 reads at 20.
    return read<T>(record + layout[int(f)] + index * sizeof(T));
}

template <typename T> T Record::read(unsigned long long address)
{
    return readat<T>(mem, address);
}
