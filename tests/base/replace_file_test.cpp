// Replacing a file by name: written beside the target and renamed at the commit, the old file's
// mode and group kept, a new file made with 0666 less the umask, refusals of everything that is
// not a regular file the user may write, an attached sink written out at the commit and the
// caller's check just before the rename, and no temporary file left by an abandon, a failed
// write past the file size limit or an ending signal.
#include "base/replace_file.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/file_sink.hpp"
#include "base/temporary_files.hpp"
#include "support/temp_dir.hpp"

namespace brenk::base {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line runs. An existing file is cut to nothing first and keeps its mode.
void put(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// lstat looks at the name itself, not at what a link points to. The mask drops the file type bits
// and keeps the permissions with the set-id and sticky bits.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

bool writeAndCommit(FileReplacement& file, const std::string& bytes) {
    if (!file.open()) return false;
    if (::write(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    return file.commit();
}

// The names in the directory, sorted (the temporary files are hidden names: they show here),
// symbolic links by their own names.
std::vector<std::string> names(const brenk::test::TempDir& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// Sets the process's file mode mask for a scope. umask() hands back the former mask as it sets the
// new one, and the destructor restores it. A copy would restore it a second time.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

TEST(FileReplacement, ANewFileGetsTheUsualModeAndAnOldOneKeepsItsOwn) {
    brenk::test::TempDir dir("replace");
    // With the mask 027 a new file made with 0666 gets 0666 & ~027 = 0640.
    const Umask mask(027);
    FileReplacement fresh((dir / "NEW.DAT").string());
    ASSERT_TRUE(writeAndCommit(fresh, "new bytes")) << fresh.failure();
    EXPECT_EQ(content(dir / "NEW.DAT"), "new bytes");
    EXPECT_EQ(modeOf(dir / "NEW.DAT"), 0640u);

    // A private file stays private; a group-writable one stays so.
    for (const mode_t mode : {0600u, 0664u, 0400u | 0200u | 0040u}) {
        put(dir / "OLD.DAT", "old");
        ::chmod((dir / "OLD.DAT").c_str(), mode);
        FileReplacement replaced((dir / "OLD.DAT").string());
        ASSERT_TRUE(writeAndCommit(replaced, "replaced")) << replaced.failure();
        EXPECT_EQ(content(dir / "OLD.DAT"), "replaced");
        // 0664 is the telling case: passed through the mask 027 it would come out as 0640, so the
        // old mode has to be set on the new file explicitly.
        EXPECT_EQ(modeOf(dir / "OLD.DAT"), mode) << std::oct << mode;
    }
    EXPECT_EQ(names(dir), (std::vector<std::string>{"NEW.DAT", "OLD.DAT"}));
}

TEST(FileReplacement, TheGroupIsKeptWhereTheUserMayGiveIt) {
    brenk::test::TempDir dir("replace");
    // A group of the user's other than the one a new file gets (any group, for root).
    const gid_t own = ::getegid();
    gid_t other = own;
    if (::geteuid() == 0) {
        other = own == 1 ? 2 : 1;
    } else {
        // A size of 0 makes getgroups() return the number of groups without storing one; the
        // second call fills the vector of that size.
        std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
        ::getgroups(static_cast<int>(groups.size()), groups.data());
        for (const gid_t g : groups)
            if (g != own) other = g;
    }
    if (other == own) GTEST_SKIP() << "the user has one group only";
    put(dir / "OLD.DAT", "old");
    ASSERT_EQ(::chown((dir / "OLD.DAT").c_str(), static_cast<uid_t>(-1), other), 0);
    ::chmod((dir / "OLD.DAT").c_str(), 0660);
    FileReplacement replaced((dir / "OLD.DAT").string());
    ASSERT_TRUE(writeAndCommit(replaced, "replaced")) << replaced.failure();
    struct stat st {};
    ::stat((dir / "OLD.DAT").c_str(), &st);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST(FileReplacement, OnlyARegularFileIsReplaced) {
    brenk::test::TempDir dir("replace");
    put(dir / "REAL.DAT", "real");
    fs::create_directory(dir / "DIR");
    fs::create_symlink("REAL.DAT", dir / "LINK.DAT");
    ::mkfifo((dir / "FIFO").c_str(), 0600);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "SOCK").string();
    // The strict comparison leaves room for the terminating zero that strcpy adds. The bind()
    // after it is what makes the socket's name in the directory.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        std::string kind;
    };
    const std::vector<Case> cases{
        {(dir / "DIR").string(), "a directory"}, {(dir / "LINK.DAT").string(), "a symbolic link"},
        {(dir / "FIFO").string(), "a FIFO"},     {socketPath, "a socket"},
        {"/dev/null", "a character device"},
    };
    for (const Case& c : cases) {
        FileReplacement file(c.path);
        EXPECT_FALSE(file.open()) << c.path;
        EXPECT_EQ(file.problem(), ReplaceProblem::NotRegular) << c.path;
        EXPECT_EQ(file.failure(), c.path + " is " + c.kind + ": only a regular file is replaced");
        EXPECT_EQ(replaceRefusal(c.path), file.failure());
    }
    ::close(sock);
    // A rename would put a plain file in the place of the link or, for root, of /dev/null. So the
    // names are looked at again after the refusals.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(fs::read_symlink(dir / "LINK.DAT"), "REAL.DAT");
    EXPECT_EQ(content(dir / "REAL.DAT"), "real");
    EXPECT_EQ(names(dir),
              (std::vector<std::string>{"DIR", "FIFO", "LINK.DAT", "REAL.DAT", "SOCK"}));
}

TEST(FileReplacement, ThePageRulesWriteADeviceInPlaceAndFollowALink) {
    brenk::test::TempDir dir("replace");
    const ReplaceRules pageRules{
        .replaceExisting = true, .writeSpecialInPlace = true, .followSymbolicLink = true};
    FileReplacement device("/dev/null", pageRules);
    ASSERT_TRUE(writeAndCommit(device, "bytes")) << device.failure();
    EXPECT_TRUE(device.inPlace());

    put(dir / "REAL.DAT", "real");
    ::chmod((dir / "REAL.DAT").c_str(), 0600);
    fs::create_symlink("REAL.DAT", dir / "LINK.DAT");
    FileReplacement linked((dir / "LINK.DAT").string(), pageRules);
    ASSERT_TRUE(writeAndCommit(linked, "through the link")) << linked.failure();
    // The rename must land on the link's target. Renaming onto LINK.DAT itself would turn the link
    // into a plain file and leave REAL.DAT with its old text.
    EXPECT_TRUE(fs::is_symlink(dir / "LINK.DAT"));
    EXPECT_EQ(content(dir / "REAL.DAT"), "through the link");
    EXPECT_EQ(modeOf(dir / "REAL.DAT"), 0600u);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"LINK.DAT", "REAL.DAT"}));
}

TEST(FileReplacement, WithoutReplacingAnExistingFileIsRefusedEvenIfItAppearsLate) {
    brenk::test::TempDir dir("replace");
    put(dir / "OLD.DAT", "old");
    const ReplaceRules keep{.replaceExisting = false};
    FileReplacement early((dir / "OLD.DAT").string(), keep);
    EXPECT_FALSE(early.open());
    EXPECT_EQ(early.problem(), ReplaceProblem::Exists);
    EXPECT_EQ(early.failure(), (dir / "OLD.DAT").string() + " exists");

    FileReplacement late((dir / "LATE.DAT").string(), keep);
    ASSERT_TRUE(late.open());
    // The name is free at open() and taken before commit(), so a check at open() is not enough.
    // commit() has to refuse the name as well, since a plain rename would silently overwrite the
    // newcomer.
    put(dir / "LATE.DAT", "came in between");
    EXPECT_FALSE(late.commit());
    EXPECT_EQ(late.problem(), ReplaceProblem::Exists);
    EXPECT_EQ(content(dir / "LATE.DAT"), "came in between");
    // The object is still alive here, so the failed commit itself has removed the temporary file,
    // not the destructor.
    EXPECT_EQ(names(dir), (std::vector<std::string>{"LATE.DAT", "OLD.DAT"}));
}

TEST(FileReplacement, AnAbandonedOrFailedReplacementLeavesTheTargetAndNoTemporary) {
    brenk::test::TempDir dir("replace");
    put(dir / "OLD.DAT", "old");
    {
        FileReplacement dropped((dir / "OLD.DAT").string());
        ASSERT_TRUE(dropped.open());
        EXPECT_TRUE(fs::exists(dropped.temporaryPath()));
        EXPECT_EQ(modeOf(dropped.temporaryPath()), 0600u);  // private while it is written
        // The temporary file has to be made beside the target, because a rename works only within
        // one file system.
        EXPECT_EQ(fs::path(dropped.temporaryPath()).parent_path(), dir.path());
    }  // destroyed uncommitted
    FileReplacement failed((dir / "OLD.DAT").string());
    ASSERT_TRUE(failed.open());
    // Hands the object an error met by its caller's own write. commit() then renames nothing, and
    // the failure text carries the message of this errno.
    failed.writeFailed(ENOSPC);
    EXPECT_FALSE(failed.commit());
    EXPECT_EQ(failed.failure(), (dir / "OLD.DAT").string() + ": No space left on device");
    EXPECT_EQ(content(dir / "OLD.DAT"), "old");
    EXPECT_EQ(names(dir), std::vector<std::string>{"OLD.DAT"});

    FileReplacement nowhere((dir / "NO" / "X.DAT").string());
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.failure(),
              "cannot make a file in " + (dir / "NO").string() + ": No such file or directory");
}

// A replacement that has ended (abandoned or committed) is not opened again: that would make
// a temporary file that nothing removes and a commit that renames nothing.
TEST(FileReplacement, AnEndedReplacementIsNotOpenedAgain) {
    struct Case {
        const char* name;
        bool commitFirst;
    };
    for (const Case c : {Case{"abandoned", false}, Case{"committed", true}}) {
        SCOPED_TRACE(c.name);
        brenk::test::TempDir dir("replace");
        put(dir / "OLD.DAT", "old");
        {
            FileReplacement file((dir / "OLD.DAT").string());
            if (c.commitFirst) {
                ASSERT_TRUE(writeAndCommit(file, "new"));
            } else {
                ASSERT_TRUE(file.open());
                file.abandon();
            }
            EXPECT_FALSE(file.open());
            EXPECT_NE(file.error(), 0);
            EXPECT_EQ(file.temporaryPath(), "");
            EXPECT_FALSE(file.commit());
            EXPECT_EQ(names(dir), std::vector<std::string>{"OLD.DAT"});
        }
        EXPECT_EQ(names(dir), std::vector<std::string>{"OLD.DAT"});
        EXPECT_EQ(content(dir / "OLD.DAT"), c.commitFirst ? "new" : "old");
    }
}

// Runs `body` in a child process with the effective user `uid` (for root's tests of another
// user's rights); returns its exit status.
int asUser(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: after setuid() the process has no right left to change its groups. 90
        // is kept apart from the codes 0 to 3 that the body below returns.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(FileReplacement, AFileTheUserMayNotWriteIsNotReplaced) {
    // A directory anyone may write in, holding a file only its owner may write: the rename would
    // work, the rule refuses it.
    char pattern[] = "/tmp/brenk-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ::chmod(dir.c_str(), 0777);
    put(dir / "THEIRS.DAT", "theirs");
    ::chmod((dir / "THEIRS.DAT").c_str(), 0444);
    // Only a status comes back from a child process, so each outcome has its own: 0 is the
    // expected refusal, 1 an open that succeeded, 2 the wrong problem and 3 the wrong text.
    const auto attempt = [&]() {
        FileReplacement file((dir / "THEIRS.DAT").string());
        if (file.open()) return 1;
        if (file.problem() != ReplaceProblem::NotWritable) return 2;
        return file.failure() == (dir / "THEIRS.DAT").string() +
                                     " may not be written by this user, so it is not replaced"
                   ? 0
                   : 3;
    };
    // Root may write a file of mode 0444, so as root the attempt runs under another user id. An
    // ordinary user owns the file here and is stopped by the missing write bit.
    const int result = ::geteuid() == 0 ? asUser(65534, attempt) : attempt();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(content(dir / "THEIRS.DAT"), "theirs");
    fs::remove_all(dir);
}

// In a sticky directory that everybody may write (/tmp, a shared folder) someone else's link is
// never followed, as the kernel's rule for such directories has it: the link's owner may have
// aimed it at a file of this user's. This user's own link is followed, and so is a link of the
// directory's owner. A link that leads nowhere is refused everywhere, as it cannot be resolved.
TEST(FileReplacement, LinksAreFollowedAsTheKernelWouldInASharedDirectory) {
    char pattern[] = "/tmp/brenk-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path shared = pattern;
    ::chmod(shared.c_str(), 01777);
    brenk::test::TempDir own("replace");
    put(own / "private.txt", "private");
    ::chmod((own / "private.txt").c_str(), 0600);
    fs::create_symlink(own / "private.txt", shared / "mine.pdf");
    fs::create_symlink(own / "nowhere.pdf", shared / "dangling.pdf");
    const ReplaceRules named{true, true, true};
    const std::string planted = (shared / "theirs.pdf").string();
    if (::geteuid() == 0) {
        fs::create_symlink(own / "private.txt", planted);
        ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
        FileReplacement theirs(planted, named);
        EXPECT_FALSE(theirs.open());
        EXPECT_EQ(theirs.problem(), ReplaceProblem::NotRegular);
        EXPECT_EQ(theirs.failure(), planted +
                                        " is a symbolic link that another user owns in the shared "
                                        "directory " +
                                        shared.string() + ": it is not followed");
        EXPECT_EQ(replaceRefusal(planted, named), theirs.failure());
        EXPECT_EQ(content(own / "private.txt"), "private");
    }
    FileReplacement dangling((shared / "dangling.pdf").string(), named);
    EXPECT_FALSE(dangling.open());
    EXPECT_EQ(dangling.failure(), (shared / "dangling.pdf").string() + " is a symbolic link to " +
                                      (own / "nowhere.pdf").string() +
                                      ", which does not exist: a link that leads nowhere is not "
                                      "followed");
    EXPECT_TRUE(fs::is_symlink(shared / "dangling.pdf"));
    EXPECT_FALSE(fs::exists(own / "nowhere.pdf"));

    FileReplacement mine((shared / "mine.pdf").string(), named);
    ASSERT_TRUE(writeAndCommit(mine, "mine")) << mine.failure();
    EXPECT_EQ(content(own / "private.txt"), "mine");
    fs::remove_all(shared);
}

// Another user's file in a sticky directory cannot be renamed over by this user, though the file
// and the directory are writable: the check before the run says so, as the rename would fail.
TEST(FileReplacement, AnotherUsersFileInAStickyDirectoryIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    char pattern[] = "/tmp/brenk-sticky-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    ::chmod(dir.c_str(), 01777);
    put(dir / "report.pdf", "theirs");
    ::chmod((dir / "report.pdf").c_str(), 0666);
    const std::string path = (dir / "report.pdf").string();
    const int result = asUser(65534, [&] {
        const std::string expected = path + " belongs to another user in the shared directory " +
                                     dir.string() + ", where only its owner may replace it";
        if (replaceRefusal(path, ReplaceRules{true, true, true}) != expected) return 1;
        FileReplacement file(path);
        if (file.open() || file.problem() != ReplaceProblem::NotWritable) return 2;
        // A new name there is the user's own.
        FileReplacement fresh((dir / "new.pdf").string());
        return fresh.open() && fresh.commit() ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(content(dir / "report.pdf"), "theirs");
    EXPECT_TRUE(fs::exists(dir / "new.pdf"));
    fs::remove_all(dir);
}

// A path that names one of the process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
// is written in place through that descriptor, whatever it is open on: a pipe, a socket, a file
// the shell opened for appending. Nothing is renamed over the path; a closed descriptor is
// refused.
TEST(FileReplacement, ADescriptorNamedThroughProcIsWrittenInPlace) {
    const ReplaceRules named{true, true, true};
    brenk::test::TempDir dir("replace");
    put(dir / "log.txt", "old;");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const int appended = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appended, 0);
    struct Case {
        std::string path;
        int reader;  // where the bytes are read back; -1: the file
    };
    const std::vector<Case> cases = {
        {"/proc/self/fd/" + std::to_string(pipeFds[1]), pipeFds[0]},
        {"/dev/fd/" + std::to_string(pipeFds[1]), pipeFds[0]},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(sockets[1]), sockets[0]},
        {"/dev/fd/" + std::to_string(appended), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileReplacement file(c.path, named);
        ASSERT_TRUE(writeAndCommit(file, "bytes;")) << file.failure();
        EXPECT_TRUE(file.inPlace());
        if (c.reader >= 0) {
            char got[16] = {};
            EXPECT_EQ(::read(c.reader, got, sizeof got), 6);
            EXPECT_STREQ(got, "bytes;");
        }
    }
    EXPECT_EQ(content(dir / "log.txt"), "old;bytes;");
    // Standard output a pipe: /dev/stdout is that pipe, not a name to rename over.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        FileReplacement out("/dev/stdout", named);
        ::_exit(writeAndCommit(out, "to stdout") && out.inPlace() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char got[16] = {};
    EXPECT_EQ(::read(pipeFds[0], got, sizeof got), 9);
    EXPECT_STREQ(got, "to stdout");
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

    FileReplacement closed("/proc/self/fd/999", named);
    EXPECT_FALSE(closed.open());
    EXPECT_EQ(closed.failure(), "/proc/self/fd/999 names the descriptor 999, which is not open");
    for (const int fd : {pipeFds[0], pipeFds[1], sockets[0], sockets[1], appended}) ::close(fd);
}

TEST(FileReplacement, AWritePastTheFileSizeLimitFailsAndLeavesNothing) {
    brenk::test::TempDir dir("replace");
    const std::string target = (dir / "BIG.DAT").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const TemporaryFileCleanup cleanup;  // SIGXFSZ ignored
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        FileReplacement file(target);
        if (!file.open()) ::_exit(1);
        const std::string bytes(8192, 'x');
        // The first write is cut short at the limit and returns 4096 of 8192. The second starts at
        // the limit, can place no byte and gives EFBIG, so it takes the second call to bring the
        // error out.
        const ssize_t n = ::write(file.fd(), bytes.data(), bytes.size());
        const ssize_t again = ::write(file.fd(), bytes.data(), bytes.size());
        if (n != 4096 || again != -1 || errno != EFBIG) ::_exit(2);
        file.writeFailed(errno);
        ::_exit(!file.commit() && file.failure() == target + ": File too large" ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child left through _exit, which runs no destructors, so it was the failed commit that
    // removed the file.
    EXPECT_TRUE(dir.listing().empty());
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes written through an attached sink are in the target at the commit, those still in the
// sink's buffer included, and not before.
TEST(FileReplacement, AnAttachedSinksBytesAreWrittenOutAtTheCommit) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    for (const Case c : {Case{"within the buffer", 10}, Case{"past the buffer", 70000}}) {
        SCOPED_TRACE(c.name);
        brenk::test::TempDir dir("replace");
        put(dir / "OUT.DAT", "old");
        FileReplacement file((dir / "OUT.DAT").string(), kNamedOutputRules);
        FileSink sink;
        ASSERT_TRUE(file.open()) << file.failure();
        file.attach(sink);
        EXPECT_EQ(sink.name(), (dir / "OUT.DAT").string());
        std::string bytes(c.size, 'x');
        bytes.front() = 'A';
        bytes.back() = 'Z';
        ASSERT_EQ(sink.write(bytesOf(bytes)), 0);
        EXPECT_EQ(content(dir / "OUT.DAT"), "old");
        ASSERT_TRUE(file.commit()) << file.failure();
        EXPECT_EQ(content(dir / "OUT.DAT"), bytes);
        EXPECT_EQ(names(dir), std::vector<std::string>{"OUT.DAT"});
    }
}

// A sink that fails as it is written out fails the commit with the sink's own line: a FIFO
// whose reader reads nothing is given up after the time-out.
TEST(FileReplacement, AnAttachedSinksFailureIsTheCommits) {
    brenk::test::TempDir dir("replace");
    const std::string fifo = (dir / "FIFO").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    FileReplacement file(fifo, kNamedOutputRules);
    FileSink sink;
    SinkWaits waits;
    waits.timeout = std::chrono::milliseconds(100);
    sink.setWaits(waits);
    ASSERT_TRUE(file.open()) << file.failure();
    EXPECT_TRUE(file.inPlace());
    file.attach(sink);
    ASSERT_EQ(sink.write(bytesOf("unread")), 0);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), ETIMEDOUT);
    EXPECT_EQ(file.failure(), fifo + " read nothing for 1 seconds");
    EXPECT_FALSE(file.commit());  // the failure stays
    EXPECT_EQ(file.error(), ETIMEDOUT);
    ::close(reader);
}

// The caller's check at the commit sees what stands at the target (through a link, the file
// it leads to); a refusal leaves the target as it was and no temporary file. A file written in
// place and a target that does not exist are not asked about.
TEST(FileReplacement, TheCommitsCheckMayRefuseTheTarget) {
    struct Case {
        const char* name;
        const char* target;  // in the directory, or an absolute path
        bool refuse;
        bool asked;
        bool replaced;
    };
    const Case cases[] = {
        {"an existing file let through", "OLD.DAT", false, true, true},
        {"an existing file refused", "OLD.DAT", true, true, false},
        {"a link to a file refused", "LINK.DAT", true, true, false},
        {"a missing target", "NEW.DAT", true, false, true},
        {"a device written in place", "/dev/null", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brenk::test::TempDir dir("replace");
        put(dir / "OLD.DAT", "old");
        fs::create_symlink("OLD.DAT", dir / "LINK.DAT");
        struct stat old {};
        ASSERT_EQ(::stat((dir / "OLD.DAT").c_str(), &old), 0);
        const std::string path =
            c.target[0] == '/' ? std::string(c.target) : (dir / c.target).string();

        FileReplacement file(path, kNamedOutputRules);
        FileSink sink;
        ASSERT_TRUE(file.open()) << file.failure();
        file.attach(sink);
        ASSERT_EQ(sink.write(bytesOf("new")), 0);
        int asked = 0;
        const bool committed = file.commit([&](const struct stat& target) {
            ++asked;
            EXPECT_EQ(target.st_ino, old.st_ino);
            EXPECT_EQ(target.st_dev, old.st_dev);
            return c.refuse ? std::string("it is the run's input") : std::string();
        });
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(committed, c.replaced);
        if (c.replaced) continue;
        EXPECT_EQ(file.problem(), ReplaceProblem::Refused);
        EXPECT_EQ(file.error(), EINVAL);
        EXPECT_EQ(file.failure(), "it is the run's input");
        EXPECT_EQ(content(dir / "OLD.DAT"), "old");
        EXPECT_TRUE(fs::is_symlink(dir / "LINK.DAT"));
        EXPECT_EQ(names(dir), (std::vector<std::string>{"LINK.DAT", "OLD.DAT"}));
    }
}

// A child process that has made the temporary file of OUT.DAT in `dir` (after `setUp`, with
// the clean-up installed) and waits for a signal; returns once the file is there.
pid_t childWithTemporaryFile(const brenk::test::TempDir& dir, void (*setUp)()) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // SIGQUIT and SIGSEGV end a process with a core dump by default; a limit of 0 keeps such
        // files from being written.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // setUp has to run before the clean-up object is made, which must find a signal already
        // ignored in order to leave it so.
        setUp();
        const TemporaryFileCleanup cleanup;
        FileReplacement file((dir / "OUT.DAT").string());
        if (!file.open()) ::_exit(1);
        const char byte = 'x';
        // The byte tells the parent that the temporary file exists; without it the parent could
        // look for the file, or send its signal, too early.
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

TEST(FileReplacement, AnEndingSignalRemovesTheTemporaryFile) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV}) {
        brenk::test::TempDir dir("replace");
        const pid_t pid = childWithTemporaryFile(dir, [] {});
        // This must hold before the kill: kill() with the pid -1 would signal every process this
        // user may reach.
        ASSERT_GT(pid, 0);
        EXPECT_EQ(dir.listing().size(), 1u) << "the temporary file while it is written";
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The clean-up must not turn the signal into an ordinary exit: whoever waits for the
        // program has to see that this signal ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
        EXPECT_TRUE(dir.listing().empty()) << strsignal(sig);
    }
}

TEST(FileReplacement, ASignalIgnoredAtTheStartStaysIgnored) {
    // As under nohup: SIGHUP does not end the program, SIGTERM still cleans up and ends it.
    brenk::test::TempDir dir("replace");
    const pid_t pid = childWithTemporaryFile(dir, [] { ::signal(SIGHUP, SIG_IGN); });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(dir.listing().size(), 1u);
    ::kill(pid, SIGHUP);
    ::usleep(200'000);  // time for the signal to end it, if it did
    int status = 0;
    // WNOHANG makes waitpid return at once: 0 while the child still runs, its pid once it has
    // ended.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended by SIGHUP";
    EXPECT_EQ(dir.listing().size(), 1u);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(dir.listing().empty());
}

TEST(FileReplacement, RemoveTemporaryFilesIsForAHandlerOfItsOwn) {
    brenk::test::TempDir dir("replace");
    FileReplacement first((dir / "A.DAT").string());
    FileReplacement second((dir / "B.DAT").string());
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    EXPECT_EQ(dir.listing().size(), 2u);
    removeTemporaryFiles();
    EXPECT_TRUE(dir.listing().empty());
    // A committed file is no temporary file any more.
    FileReplacement third((dir / "C.DAT").string());
    // The file is committed without a write, so C.DAT is empty. The second call must find nothing
    // of it left to remove.
    ASSERT_TRUE(third.open() && third.commit());
    removeTemporaryFiles();
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"C.DAT"});
}

}  // namespace
}  // namespace brenk::base
