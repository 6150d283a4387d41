#include <cstdio>

#include "output_file.h"
#include "signing.h"

namespace vurn {

bool writeOwnerOnlyFile(const std::string& path, const std::string& bytes, std::string& error) {
    // Created with its final mode, never through an existing file or link,
    // so no other user can open it between creation and the first write.
    OutputFile file;
    std::string why;
    if (!file.open(path, OutputMode::New, why, {{}, "", OutputAccess::OwnerOnly})) {
        error = why.find("exists already") != std::string::npos ? "it exists already; a key is never overwritten"
                                                                 : why;
        return false;
    }
    const bool ok = file.write(bytes, error) && file.sync(error) && file.close(error);
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace vurn
