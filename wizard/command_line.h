#pragma once
// The wizard's command line: P=<package file> and C=<port>.
#include <functional>
#include <string>
#include <vector>

namespace vurn {

struct CommandLine {
    std::string packagePath;  // empty: the built-in package
    std::string comPort;      // port named by C=; empty when none was given
    std::string missingPackage;  // the last P= value that named no file
};

// `fileExists` decides whether a P= value is taken; arguments are as the
// system split them, without the program name.
CommandLine readCommandLine(const std::vector<std::string>& args,
                            const std::function<bool(const std::string&)>& fileExists);

// True when `path` names something that can be opened as a package file.
bool packageFileExists(const std::string& path);

}  // namespace vurn
