// A folder of the test's own under the temporary directory, removed after it.
#pragma once

#include <filesystem>
#include <string>

#include <stdlib.h>

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "scene-test-XXXXXX").string();
        if (mkdtemp(name.data()))
            path = name;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};
