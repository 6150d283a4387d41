// Files the tool writes, where another user of the PC has prepared the name
// (a link, a fifo, a file of their own) in a folder both can write to: the
// open is refused with a reason and the file the name led to stays as it
// was. Run as root and as an ordinary user: a file of another user can only
// be set up as root, and the case says so when it is skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "files.h"
#include "output_file.h"
#include "temp_dir.h"

namespace vurn {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
const std::string kVictimText = "what must survive\n";

// A shared folder with a file of value beside it (the victim).
class SharedFolder {
public:
    std::string path(const std::string& name) const { return temp_.path(name); }
    std::string victim() const { return temp_.path("victim"); }
    // temp_ is built before this body runs, so victim() already has a folder to lie in. Each
    // object starts with a fresh folder that holds this one file.
    SharedFolder() { test::writeFile(victim(), kVictimText); }

private:
    test::TempDir temp_{"vurn_output_"};
};

// Each plant is tried in Replace and in Append mode, in a new folder each time, because a link
// cannot be made where the name is taken. With the dangling link, an ordinary creating open would
// make the target, so made-by-link must not exist afterwards.
TEST(OutputFile, NothingPlantedAtTheNameIsWrittenThrough) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const SharedFolder&, const std::string& name)> plant;
        const char* says;
    };
    const Case cases[] = {
        {"a link to another file", false,
         [](const SharedFolder& f, const std::string& name) { fs::create_symlink(f.victim(), name); },
         "symbolic link"},
        {"a link to a file that does not exist yet", false,
         [](const SharedFolder& f, const std::string& name) { fs::create_symlink(f.path("made-by-link"), name); },
         "symbolic link"},
        {"a fifo (an open would wait for a reader)", false,
         [](const SharedFolder&, const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); },
         "not a regular file"},
        {"a hard link to the file it must not be", false,
         [](const SharedFolder& f, const std::string& name) { fs::create_hard_link(f.victim(), name); },
         "which must not be overwritten"},
        {"a file of another user", true,
         [](const SharedFolder&, const std::string& name) {
             // Root could write to this file whatever its mode, so the refusal has to come from
             // looking at the owner.
             test::writeFile(name, kVictimText);
             ASSERT_EQ(::chown(name.c_str(), kOtherUser, kOtherUser), 0);
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        // Printed by hand, because GTEST_SKIP() would end the whole test and lose the other cases.
        if (c.needsRoot && !root) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs root\n";
            continue;
        }
        for (const OutputMode mode : {OutputMode::Replace, OutputMode::Append}) {
            SharedFolder folder;
            const std::string name = folder.path("out.log");
            c.plant(folder, name);
            OutputFile file;
            std::string error;
            // The list names files that must not be overwritten, and the text is what the messages
            // call the file. The hard link has a path of its own and is no symbolic link, so only
            // the identity of the file behind it gives it away.
            EXPECT_FALSE(file.open(name, mode, error, {{folder.victim()}, "the log file"})) << c.what;
            EXPECT_FALSE(file.isOpen()) << c.what;
            EXPECT_NE(error.find("the log file " + name), std::string::npos) << c.what << ": " << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(test::readFile(folder.victim()), kVictimText) << c.what;
            EXPECT_FALSE(fs::exists(folder.path("made-by-link"))) << c.what;
        }
    }
}

TEST(OutputFile, OwnFilesAreReplacedOrAppendedTo) {
    SharedFolder folder;
    const std::string name = folder.path("out.log");
    test::writeFile(name, "yesterday\n");
    std::string error;
    {
        OutputFile file;
        ASSERT_TRUE(file.open(name, OutputMode::Append, error)) << error;
        ASSERT_TRUE(file.write("today\n", error)) << error;
        // write() and stream() feed the same file, and the text read back below shows that they
        // keep their order. The block ends, and closes the file, before it is read.
        file.stream() << "and a line by stream" << std::endl;
        ASSERT_TRUE(file.sync(error)) << error;
    }
    EXPECT_EQ(test::readFile(name), "yesterday\ntoday\nand a line by stream\n");
    OutputFile file;
    // Opened for Replace and closed without a write, the file ends up empty and does not keep its
    // old text.
    ASSERT_TRUE(file.open(name, OutputMode::Replace, error)) << error;
    ASSERT_TRUE(file.close(error)) << error;
    EXPECT_EQ(test::readFile(name), "");
    // New refuses a name that is taken, even by the user's own file.
    EXPECT_FALSE(file.open(name, OutputMode::New, error));
    EXPECT_NE(error.find("exists already"), std::string::npos) << error;
}

TEST(OutputFile, OwnerOnlyFilesStartPrivate) {
    SharedFolder folder;
    // Under a umask of 077 a file created with mode 0666 would come out as 0600 too, and the test
    // would prove nothing. With 0 the mode asked for shows unchanged. The umask belongs to the
    // whole process, so it is put back before an ASSERT can leave the test.
    const mode_t before = ::umask(0);
    OutputFile file;
    std::string error;
    const bool opened = file.open(folder.path("key.pem"), OutputMode::New, error, {{}, "", OutputAccess::OwnerOnly});
    ::umask(before);
    ASSERT_TRUE(opened) << error;
    struct stat st {};
    ASSERT_EQ(::stat(folder.path("key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OutputFolder, FolderOthersCanWriteToOrALinkIsRefused) {
    SharedFolder shared;
    const std::string open = shared.path("open"), link = shared.path("link"), mine = shared.path("mine");
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directories(mine);
    // Mode 0750: the group can read but not write, so the folder is accepted. The link made next
    // leads here, so it can be refused only for being a link.
    fs::permissions(mine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directory_symlink(mine, link);
    const struct {
        std::string path;
        const char* says;  // "" when it is taken
    } cases[] = {
        {open, "other users can write to it"},
        {link, "a symbolic link, which is not followed"},
        {shared.victim(), "it is not a directory"},
        {mine, ""},
        {shared.path("made/below"), ""},
    };
    // An empty says means that open() must succeed. The last case names two levels that do not
    // exist yet, so open() has to create both.
    for (const auto& c : cases) {
        OutputFolder folder;
        std::string error;
        EXPECT_EQ(folder.open(c.path, error), std::string(c.says).empty()) << c.path << ": " << error;
        if (*c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
        }
    }
}

TEST(OutputFolder, FilesLandInTheFolderOpenedEvenWhenItsNameIsSwapped) {
    SharedFolder shared;
    const std::string logs = shared.path("logs");
    OutputFolder folder;
    std::string error;
    // open() creates logs, and the object then keeps to that folder. The rename and the link put
    // another folder behind the old name, as a swap between opening the folder and opening a file
    // would: looking the path up again would lead to elsewhere.
    ASSERT_TRUE(folder.open(logs, error)) << error;
    fs::rename(logs, shared.path("logs.moved"));
    fs::create_directory_symlink(shared.path("elsewhere"), logs);
    fs::create_directories(shared.path("elsewhere"));
    OutputFile file;
    ASSERT_TRUE(folder.openFile("port.log", OutputMode::Append, file, error)) << error;
    ASSERT_TRUE(file.write("line\n", error)) << error;
    EXPECT_EQ(test::readFile(shared.path("logs.moved/port.log")), "line\n");
    EXPECT_FALSE(fs::exists(shared.path("elsewhere/port.log")));
    // Holding the right folder is not enough: a link planted inside it must be refused as well.
    fs::create_symlink(shared.victim(), shared.path("logs.moved/planted.log"));
    EXPECT_FALSE(folder.openFile("planted.log", OutputMode::Append, file, error));
    EXPECT_EQ(test::readFile(shared.victim()), kVictimText);
}

TEST(ReplacingFile, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    SharedFolder folder;
    const std::string name = folder.path("package.bin");
    fs::create_symlink(folder.victim(), name);
    ReplacingFile file;
    std::string error;
    // The calls go in the order create(), write(), commit(). Without the last one nothing appears
    // under the name, as the next test shows.
    ASSERT_TRUE(file.create(name, error)) << error;
    ASSERT_TRUE(file.write("new contents", error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(test::readFile(name), "new contents");
    EXPECT_EQ(test::readFile(folder.victim()), kVictimText);
}

TEST(ReplacingFile, NothingIsLeftBehindWithoutACommit) {
    SharedFolder folder;
    const std::string name = folder.path("package.bin");
    {
        // The block destroys the object without a commit, so its destructor has to remove the
        // half-written file. The victim made by SharedFolder is then the one entry left.
        ReplacingFile file;
        std::string error;
        ASSERT_TRUE(file.create(name, error)) << error;
        ASSERT_TRUE(file.write("half", error)) << error;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(name).parent_path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"victim"});
}

}  // namespace
}  // namespace vurn
