// The files brenk-printout writes its pages to, on the real file system: the replaced document
// and standard output's descriptor; and the start-up check of a page printer's destination.
// (The page printers' own files are the host's: tests/platform/page_port_test.cpp.)
#include "pages/output_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pages/pages_support.hpp"

namespace brenk::pages {
namespace {

using test::bytesOf;
using test::readText;

// Passes on the sink's answer: 0, or an errno value. A sink may buffer, so 0 does not yet mean
// that the bytes have reached the file.
int writeText(ByteSink& sink, const std::string& text) {
    return sink.write(bytesOf(text));
}

// umask hands back the old mask only while setting a new one, so the second call puts the old one
// back.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class OutputFiles : public ::testing::Test {
  protected:
    // Fresh for each test, so a test can compare the whole listing and notice a temporary file
    // left behind.
    brenk::test::TempDir dir{"pages-files"};
};

TEST_F(OutputFiles, AReplacedFileAppearsOnlyAtTheCommit) {
    const auto path = (dir / "report.pdf").string();
    test::writeBytes(path, bytesOf("OLD"));
    FileReplacementSink file(path);
    EXPECT_EQ(writeText(file, "NEW "), 0);
    EXPECT_EQ(writeText(file, std::string(200000, 'x')), 0);  // more than the buffer
    // The bytes go to a temporary file beside PATH; PATH is untouched until the commit.
    const std::string temporary = file.temporaryPath();
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().rfind(".report.pdf.", 0), 0u);
    EXPECT_EQ(readText(path), "OLD");
    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(readText(path), "NEW " + std::string(200000, 'x'));
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"report.pdf"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~currentUmask());
}

TEST_F(OutputFiles, NothingWrittenLeavesNoFile) {
    {
        FileReplacementSink file((dir / "report.pdf").string());
        EXPECT_EQ(file.commit(), 0);
    }
    EXPECT_TRUE(dir.listing().empty());
}

// The replacement keeps the replaced file's mode: private pages stay private.
TEST_F(OutputFiles, AReplacedFileKeepsItsMode) {
    const auto path = (dir / "report.pdf").string();
    for (const mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        test::writeBytes(path, bytesOf("OLD"));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        FileReplacementSink file(path);
        EXPECT_EQ(writeText(file, "NEW"), 0);
        EXPECT_EQ(file.commit(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_EQ(readText(path), "NEW");
    }
}

// A target that is the caller's input is refused at the commit, and stays as it was.
TEST_F(OutputFiles, ARefusalAtTheCommitLeavesTheFileAsItWas) {
    const auto path = (dir / "report.pdf").string();
    test::writeBytes(path, bytesOf("INPUT"));
    FileReplacementSink file(path);
    EXPECT_EQ(writeText(file, "NEW"), 0);
    EXPECT_NE(file.commit([](const struct stat&) { return std::string("it is the input"); }), 0);
    EXPECT_EQ(file.failure(), "it is the input");
    EXPECT_EQ(readText(path), "INPUT");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"report.pdf"});
}

TEST_F(OutputFiles, AFileNotCommittedIsRemovedAndPathKept) {
    const auto path = (dir / "report.pdf").string();
    test::writeBytes(path, bytesOf("OLD"));
    {
        FileReplacementSink file(path);
        EXPECT_EQ(writeText(file, std::string(100000, 'x')), 0);
    }
    {
        FileReplacementSink file(path);
        EXPECT_EQ(writeText(file, "NEW"), 0);
        file.abandon();
        EXPECT_EQ(file.commit(), 0);
    }
    EXPECT_EQ(readText(path), "OLD");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"report.pdf"});
}

TEST_F(OutputFiles, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
    std::filesystem::create_directory(dir / "store");
    test::writeBytes(dir / "store" / "real.pdf", bytesOf("OLD"));
    std::filesystem::create_symlink("store/real.pdf", dir / "link.pdf");
    FileReplacementSink file((dir / "link.pdf").string());
    EXPECT_EQ(writeText(file, "NEW"), 0);
    EXPECT_EQ(file.commit(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
    EXPECT_EQ(readText(dir / "store" / "real.pdf"), "NEW");
}

TEST_F(OutputFiles, AFullDeviceIsWrittenDirectlyAndReportsENOSPC) {
    FileReplacementSink file("/dev/full");
    int result = writeText(file, std::string(100000, 'x'));
    if (result == 0) result = file.commit();
    EXPECT_EQ(result, ENOSPC);
    EXPECT_EQ(file.commit(), ENOSPC);
    EXPECT_EQ(file.failure(), "/dev/full: No space left on device");
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    DescriptorSink full(fd, "standard output");
    result = writeText(full, "x");
    if (result == 0) result = full.flush();
    EXPECT_EQ(result, ENOSPC);
    EXPECT_EQ(full.failure(), "standard output: No space left on device");
    ::close(fd);
}

TEST_F(OutputFiles, ADirectoryRemovedDuringTheRunFailsTheCommit) {
    std::filesystem::create_directory(dir / "out");
    const auto path = (dir / "out" / "report.pdf").string();
    FileReplacementSink file(path);
    EXPECT_EQ(writeText(file, "PAGES"), 0);
    EXPECT_EQ(file.commit(), 0);
    FileReplacementSink second(path + ".2");
    EXPECT_EQ(writeText(second, std::string(70000, 'x')), 0);
    std::filesystem::remove_all(dir / "out");
    EXPECT_EQ(second.commit(), ENOENT);
}

// The check as another user would see it (root may write anywhere): run in a child that has
// given up root, when the test runs as root.
std::string checkAsUser(const std::string& path, Destination kind) {
    // Without root the process already sees the permissions as an ordinary user does, so no child
    // is needed.
    if (::geteuid() != 0) return checkDestination(path, kind);
    int ends[2];
    if (::pipe(ends) != 0) return "pipe failed";
    // Giving up root cannot be undone in the process, so a child does it and sends its answer back
    // through the pipe.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // The group goes first: once the user id is changed, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const std::string answer = checkDestination(path, kind);
        // _exit skips the exit handlers and stdio buffers inherited from the test program, which
        // would otherwise run or be written twice.
        if (::write(ends[1], answer.data(), answer.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[512];
    // read returns 0 once no write end is open. The parent closed its own above and the child's
    // closes at its exit; with the parent's left open this loop would never end.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
}

TEST_F(OutputFiles, TheStartUpCheckNamesThePathAndTheReason) {
    // Checked as nobody when the test runs as root: the directories lie in /tmp, where nobody
    // can reach them (the build tree may lie beneath a directory only root may enter).
    const brenk::test::TempDir place{"pages-check", brenk::test::TempPlace::ReachableByAll};
    const std::string d = place.path().string();
    // The modes are set by chmod further down, since the umask would trim those given at creation.
    // With 0555 the directory can be entered and listed, but takes no new file.
    std::filesystem::create_directory(place / "locked");
    std::filesystem::create_directory(place / "open");
    test::writeBytes(place / "open" / "readonly.txt", bytesOf("x"));
    test::writeBytes(place / "open" / "plain", bytesOf("x"));
    std::filesystem::create_directory(place / "open" / "sub");
    ::chmod((place / "locked").c_str(), 0555);
    ::chmod((place / "open").c_str(), 0777);
    ::chmod((place / "open" / "readonly.txt").c_str(), 0444);
    ::chmod((place / "open" / "plain").c_str(), 0666);
    ::chmod(d.c_str(), 0755);
    // An empty reason means that the destination is accepted.
    struct Row {
        std::string path;
        Destination kind;
        std::string reason;
    };
    const auto R = Destination::Replaced;
    const auto A = Destination::Appended;
    // clang-format off
    const std::vector<Row> rows = {
        {d + "/open/new.pdf",          R, ""},
        {d + "/open/plain",            R, ""},
        {d + "/open/new.txt",          A, ""},
        {d + "/open/plain",            A, ""},
        {d + "/missing/r.pdf",         R, "the directory " + d + "/missing does not exist"},
        {d + "/missing/r.txt",         A, "the directory " + d + "/missing does not exist"},
        {d + "/locked/r.pdf",          R, "the directory " + d + "/locked is not writable"},
        {d + "/locked/r.txt",          A, "the directory " + d + "/locked is not writable"},
        {d + "/open/sub",              R, d + "/open/sub is a directory"},
        {d + "/open/sub",              A, d + "/open/sub is a directory"},
        {d + "/open/plain/r.pdf",      R, d + "/open/plain is not a directory"},
        {d + "/open/readonly.txt",     A, d + "/open/readonly.txt is not writable"},
        // A file this user may not write is not replaced either, whatever its directory allows.
        {d + "/open/readonly.txt",     R, d + "/open/readonly.txt may not be written by this user, so it is not replaced"},
        {"",                           R, "no file name given"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // The whole message is compared, so both the path and the wording are fixed by the table.
        EXPECT_EQ(checkAsUser(row.path, row.kind), row.reason);
    }
    ::chmod((place / "locked").c_str(), 0755);
}

TEST(OutputFilesCheck, ABareNameIsCheckedInTheWorkingDirectory) {
    // A name without a slash belongs to the directory ".". Whether that is writable depends on
    // where the test runs, so the expected answer is worked out with faccessat for the effective
    // user; making a file needs both write and search permission.
    EXPECT_EQ(checkDestination("report-that-does-not-exist.pdf", Destination::Replaced),
              ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0
                  ? ""
                  : "the directory . is not writable");
    // The root has no file name part and must still be reported as a directory.
    EXPECT_EQ(checkDestination("/", Destination::Replaced), "/ is a directory");
}

}  // namespace
}  // namespace brenk::pages
