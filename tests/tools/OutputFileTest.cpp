// Where vrs writes: new names, existing files, links, devices and pipes.
#include "OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using Replace = OutputFile::Replace;

// Runs OutputFile against files, links, devices and pipes and judges it by what is on disk
// afterwards. The helpers go round OutputFile: they plant and read back files directly, so an
// error in it cannot hide itself. Most tests write a whole text in one call, some after asking
// check about the same path; one goes through open, append and commit by hand so that something
// can happen in between. The folder listing at the end of a test shows whether a temporary was
// left.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is destroyed at the end of the statement, so the text is flushed and the file
// closed before the caller goes on. An existing file is emptied first.
void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// lstat looks at the link itself; stat would follow it and report the type of the target. A path
// that does not exist gives false.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool writeText(const std::string& path, Replace replace, const std::string& text, std::string& error) {
    return OutputFile::writeWhole(path, replace, text.data(), text.size(), error);
}

TEST(OutputFile, ExistingFilesAreReplacedOnlyWhenAllowedAndLinksStayLinks) {
    // Each case prepares the folder, writes "new" to `name`, and states what follows.
    struct Case {
        const char* what;
        std::function<void(const test::ScratchDir&)> prepare;
        const char* name;
        Replace replace;
        // Also the answer expected from check, so that check and the write cannot disagree.
        bool written;
        const char* error;     // part of the message when refused
        const char* readBack;  // the file to read "new" (or the old text) from
        const char* expected;
        std::vector<std::string> names;  // the folder afterwards: no temporary stays
    };
    const auto existing = [](const test::ScratchDir& d) { put(d.file("a.fits"), "old"); };
    const auto linked = [](const test::ScratchDir& d) {
        put(d.file("real.fits"), "old");
        // A relative target is resolved from the folder that holds the link, not from the working
        // directory of the test.
        ASSERT_EQ(::symlink("real.fits", d.file("link.fits").c_str()), 0);
    };
    // The link exists but its target does not, so nothing would be lost by writing: this counts as
    // a new name and goes through even with Replace::Refused.
    const auto dangling = [](const test::ScratchDir& d) {
        ASSERT_EQ(::symlink("target.fits", d.file("link.fits").c_str()), 0);
    };
    const Case cases[] = {
        {"a new name",
         [](const test::ScratchDir&) {},
         "a.fits",
         Replace::Refused,
         true,
         "",
         "a.fits",
         "new",
         {"a.fits"}},
        {"an existing file",
         existing,
         "a.fits",
         Replace::Refused,
         false,
         "a.fits exists; --overwrite replaces it",
         "a.fits",
         "old",
         {"a.fits"}},
        {"an existing file, allowed",
         existing,
         "a.fits",
         Replace::Allowed,
         true,
         "",
         "a.fits",
         "new",
         {"a.fits"}},
        {"a link to a file",
         linked,
         "link.fits",
         Replace::Refused,
         false,
         "link.fits exists",
         "real.fits",
         "old",
         {"link.fits", "real.fits"}},
        {"a link to a file, allowed",
         linked,
         "link.fits",
         Replace::Allowed,
         true,
         "",
         "real.fits",
         "new",
         {"link.fits", "real.fits"}},
        {"a link to nothing yet",
         dangling,
         "link.fits",
         Replace::Refused,
         true,
         "",
         "target.fits",
         "new",
         {"link.fits", "target.fits"}},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        c.prepare(dir);
        std::string checkError, error;
        // check runs first on the prepared folder and must leave it as it was: a file created here
        // under a new name would make the Refused write below fail.
        const bool checked = OutputFile::check(dir.file(c.name), c.replace, checkError);
        EXPECT_EQ(checked, c.written) << c.what << ": " << checkError;
        EXPECT_EQ(writeText(dir.file(c.name), c.replace, "new", error), c.written) << c.what << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(checkError.find(c.error), std::string::npos) << c.what << ": " << checkError;
        EXPECT_EQ(contentOf(dir.file(c.readBack)), c.expected) << c.what;
        if (std::string(c.name) == "link.fits") {
            EXPECT_TRUE(isLink(dir.file("link.fits"))) << c.what;
        }
        EXPECT_EQ(dir.names(), c.names) << c.what;
    }
}

TEST(OutputFile, WhatIsNotARegularFileIsWrittenThroughAndItsErrorsReported) {
    std::string error;
    // /dev/null exists, yet Refused does not stop the write: the rule protects the content of
    // regular files, and a device has none to lose.
    ASSERT_TRUE(writeText("/dev/null", Replace::Refused, "new", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Moving a finished temporary over the name would have left a regular file here.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    EXPECT_FALSE(writeText("/dev/full", Replace::Allowed, "new", error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A pipe gets every byte, in order, and stays a pipe.
    test::ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing waits for a reader, and 1 MiB is more than a pipe holds by
    // default, so the reading has to go on in a thread of its own while writeText runs.
    std::thread reader([&] { received = contentOf(fifo); });
    std::string big(1 << 20, 'x');
    // Letters at every 4099th byte mark the position: byte 0 is a, byte 4099 is r (4099 % 26 =
    // 17). A block that is lost, repeated or swapped moves them and the comparison fails.
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = char('a' + i % 26);
    EXPECT_TRUE(writeText(fifo, Replace::Refused, big, error)) << error;
    // The reader ends when the writer closes the pipe; received may be looked at only after the
    // join.
    reader.join();
    EXPECT_EQ(received, big);
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, UnwritablePlacesAreRefusedByTheCheckAlready) {
    test::ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    put(dir.file("plain"), "x");
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {dir.file("missing/a.fits"), "No such file or directory"},
        {dir.file("folder"), "Is a directory"},
        {dir.file("plain/a.fits"), "Not a directory"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Replace::Allowed rules out the exists refusal, so a failure must come from the place
        // itself.
        EXPECT_FALSE(OutputFile::check(c.path, Replace::Allowed, error)) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
        EXPECT_FALSE(writeText(c.path, Replace::Allowed, "new", error)) << c.path;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "plain"}));
}

TEST(OutputFile, AFileThatAppearsWhileWritingIsNotReplaced) {
    test::ScratchDir dir;
    const std::string path = dir.file("a.fits");
    {
        // The object lives in a block of its own so that its destructor has run before the folder
        // is listed.
        OutputFile file(path, Replace::Refused);
        std::string error;
        ASSERT_TRUE(file.open(error)) << error;
        ASSERT_TRUE(file.append("new", 3, error));
        // The name was free when open succeeded, so commit has to look again; a check made at the
        // start alone would let it replace this file.
        put(path, "someone else's");
        EXPECT_FALSE(file.commit(error));
        EXPECT_EQ(error, path + " exists; --overwrite replaces it");
    }
    EXPECT_EQ(contentOf(path), "someone else's");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.fits"});
}

TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    test::ScratchDir dir;
    const std::string path = dir.file("a.fits");
    put(path, "old");
    // 0640 is neither the 0600 of a typical temporary nor the usual 0644 of a new file, so it can
    // only come from the replaced one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(writeText(path, Replace::Allowed, "new", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace vrs::cli
