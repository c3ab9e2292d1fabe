#include "board_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fwboard {

std::string dir()
{
    std::string d = FW_BOARD_DIR;
    for (size_t slash = d.find('/', 1); slash != std::string::npos; slash = d.find('/', slash + 1))
        mkdir(d.substr(0, slash).c_str(), 0755);
    mkdir(d.c_str(), 0755);
    return d;
}

void write(const std::string &name, const std::string &text)
{
    std::string final_path = dir() + "/" + name;
    std::string tmp = dir() + "/." + name + ".tmp" + std::to_string(getpid());
    FILE *f = fopen(tmp.c_str(), "wb");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0 ||
        rename(tmp.c_str(), final_path.c_str()) != 0) {
        perror(final_path.c_str());
        abort();
    }
}

void remove(const std::string &name)
{
    std::string path = dir() + "/" + name;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        perror(path.c_str());
        abort();
    }
}

void set_wlan_sta(bool connected)
{
    write("wlan_sta", connected ? "connected\n" : "disconnected\n");
}

void set_button(bool pressed)
{
    write("button", pressed ? "pressed\n" : "released\n");
}

std::string escape_ssid(const std::string &ssid)
{
    std::string out;
    for (unsigned char c : ssid) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c > ' ' && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string scan_text(const scan &s)
{
    std::string text;
    if (s.not_ready > 0)
        text += "not_ready " + std::to_string(s.not_ready) + "\n";
    if (s.fail)
        text += "fail\n";
    for (const auto &ap : s.access_points)
        text += ap.bssid + " " + std::to_string(ap.channel) + " " + escape_ssid(ap.ssid) + "\n";
    return text;
}

void set_scan(const scan &s)
{
    write("scan", scan_text(s));
}

} // namespace fwboard
