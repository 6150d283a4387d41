// What every system shares: the text stream onto an output file, and the
// replacing file's random name and rename.
#include "output_file.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <streambuf>

namespace vurn {
namespace {

// -1 is also INVALID_HANDLE_VALUE on Windows.
constexpr std::intptr_t kNoHandle = -1;

}  // namespace

class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(OutputFile& file) : file_(file) { setp(space_, space_ + sizeof space_); }

protected:
    int_type overflow(int_type ch) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override {
        const std::string pending(pbase(), pptr());
        setp(space_, space_ + sizeof space_);
        std::string error;
        return pending.empty() || file_.write(pending, error) ? 0 : -1;
    }

private:
    OutputFile& file_;
    char space_[4096];
};

OutputFile::OutputFile() : handle_(kNoHandle) {}

OutputFile::~OutputFile() {
    std::string ignored;
    close(ignored);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(kNoHandle) { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        std::string ignored;
        close(ignored);
        // The stream's buffer points at its file: what it holds goes out
        // first, and it is made anew on demand.
        other.dropStream();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        shownName_ = std::move(other.shownName_);
        other.handle_ = kNoHandle;
    }
    return *this;
}

bool OutputFile::isOpen() const { return handle_ != kNoHandle; }

std::ostream& OutputFile::stream() {
    if (!stream_) {
        buffer_ = std::make_unique<Buffer>(*this);
        stream_ = std::make_unique<std::ostream>(buffer_.get());
    }
    return *stream_;
}

bool OutputFile::dropStream() {
    const bool flushed = !stream_ || stream_->flush();
    stream_.reset();
    buffer_.reset();
    return flushed;
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::create(const std::string& finalPath, std::string& error, OutputAccess access) {
    discard();
    std::random_device random;
    char suffix[32];
    // A few tries: a name taken by chance (or by someone guessing) is
    // skipped, never reused.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.part", random(), random());
        if (file_.open(finalPath + suffix, OutputMode::New, error, {{}, "", access})) {
            finalPath_ = finalPath;
            return true;
        }
        if (std::filesystem::symlink_status(finalPath + suffix).type() == std::filesystem::file_type::not_found)
            break;
    }
    error = "cannot write " + finalPath + ": " + error;
    return false;
}

bool ReplacingFile::commit(std::string& error) {
    if (!file_.isOpen()) {
        error = "nothing to write to " + finalPath_;
        return false;
    }
    const std::string temporary = file_.path();
    if (!file_.sync(error) || !file_.close(error)) {
        discard();
        return false;
    }
    std::error_code ec;
    // A rename replaces a link at the final name itself, never its target.
    std::filesystem::rename(temporary, finalPath_, ec);
    if (ec) {
        error = "cannot write " + finalPath_ + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        finalPath_.clear();
        return false;
    }
    finalPath_.clear();
    return true;
}

void ReplacingFile::discard() {
    if (finalPath_.empty()) return;
    const std::string temporary = file_.path();
    std::string ignored;
    file_.close(ignored);
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    finalPath_.clear();
}

}  // namespace vurn
