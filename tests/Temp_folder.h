#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class Temp_folder {
public:
    Temp_folder();
    ~Temp_folder();
    Temp_folder(const Temp_folder&) = delete;
    Temp_folder& operator=(const Temp_folder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file with these bytes and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Whether another user may reach files in new temporary folders: every folder from the
// root down to the system's temporary folder must let others search it. A machine whose
// root is closed to others (a chroot made in a private folder) cannot run the cases that
// act as another user; they skip there instead of failing for a reason of their own.
bool Others_can_reach_temp_folders();

// The whole content of a file (throws when it cannot be read).
std::string Read_whole(const std::string& path);
