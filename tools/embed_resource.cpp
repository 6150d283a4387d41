// Turns a file into a C++ source holding its bytes, so programs carry their
// resources inside themselves on every platform without a resource compiler.
// Usage: embed_resource INPUT OUTPUT.cpp NAME
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool isIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char ch : s) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_resource INPUT OUTPUT.cpp NAME\n";
        return 2;
    }
    const std::string input = argv[1], output = argv[2], name = argv[3];
    if (!isIdentifier(name)) {
        std::cerr << "embed_resource: \"" << name << "\" is not a valid resource name\n";
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "embed_resource: cannot open " << input << '\n';
        return 1;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::cerr << "embed_resource: cannot read " << input << '\n';
        return 1;
    }

    // Written to a side file and renamed so an interrupted run never leaves a
    // half source that a later build would take for finished.
    const std::string temp = output + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "embed_resource: cannot write " << temp << '\n';
            return 1;
        }
        // The file's name only: its folder differs from clone to clone and
        // would make the compiler cache miss this source every time.
        out << "// Generated from " << std::filesystem::path(input).filename().string()
            << "; do not edit.\n#include <cstddef>\n\n";
        out << "extern const unsigned char vurn_resource_" << name << "_data[];\n";
        out << "extern const std::size_t vurn_resource_" << name << "_size;\n";
        // An empty file still needs one element: C++ has no empty arrays.
        out << "const unsigned char vurn_resource_" << name << "_data[] = {";
        if (data.empty()) out << "0";
        char buf[8];
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i % 20 == 0) out << '\n';
            std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned>(static_cast<unsigned char>(data[i])));
            out << buf;
        }
        out << "\n};\nconst std::size_t vurn_resource_" << name << "_size = " << data.size() << "u;\n";
        if (!out.flush()) {
            std::cerr << "embed_resource: cannot write " << temp << '\n';
            return 1;
        }
    }
    // std::rename would not replace an existing output on Windows.
    std::error_code renamed;
    std::filesystem::rename(temp, output, renamed);
    if (renamed) {
        std::cerr << "embed_resource: cannot rename " << temp << " to " << output << ": " << renamed.message() << '\n';
        return 1;
    }
    return 0;
}
