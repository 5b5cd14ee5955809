// The host file system's records, drives, nodes and handles, names, lookup and attributes on folders of a
// fresh directory, and the walk that keeps every call inside the mounted folders.
#include <sys/socket.h>
#include <sys/un.h>

#include "hostfs_fixture.h"

namespace {

// Covers the calls that need no mounted drive. Functions the driver leaves without an action fall
// into two groups, one answering 0 and the other -32, so a change of group shows up here as a
// changed result.
TEST_F(HostFsTest, VersionUnknownFunctionsAndDriveMap) {
    EXPECT_EQ(call(id + VERSION, {}), 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(id + 44, {}), -32);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown HOSTFS subID 44"), std::string::npos);
    for (uint32_t f : {9, 26, 28, 41, 42})
        EXPECT_EQ(call(id + f, {}), 0) << f;
    for (uint32_t f : {22, 31, 32, 33})
        EXPECT_EQ(call(id + f, {}), -32) << f;
    // Each mapped letter sets the bit of its distance from A: C gives bit 2 and Z bit 25. Before
    // the first map call the mask is 0.
    EXPECT_EQ(call(id + DRIVE_BITS, {}), 0);
    map('C', "c");
    map('Z', "z");
    EXPECT_EQ(call(id + DRIVE_BITS, {}), (1 << 2) | (1 << 25));
    // With the last argument false the call must end in exception 8, the 68k's privilege
    // violation. Even the harmless version query is refused this way, so the privilege test has to
    // come before the function is chosen.
    EXPECT_EQ(fault_of([&] { call(id + VERSION, {}, false); }), 8);
}

// Each row starts from a reset, mounts once and then probes all drive numbers. A letter found in
// the mount point selects the mapping and its case flag; without one, the host root and flag
// passed by the guest are used, provided the folder lies in a mapped one.
TEST_F(HostFsTest, NativeInitMountsByLetterOrByAFolderInAMappedOne) {
    const std::string e = map('E', "e", false); // case-sensitive
    std::filesystem::create_directories(e + "/sub");
    write_bytes(e + "/README.TXT", {});
    // The mapping for M stays configured while its folder is gone, so the "M:" row reaches a known
    // letter without a folder behind it and expects -34.
    map('M', "missing");
    std::filesystem::remove(dir + "/missing");
    // The unmapped letter row passes E's existing folder as host root and still expects -34: once
    // a letter is given, the guest's path is no way round it. In the rows that succeed through
    // "u:\e", number 20 or 21 and the letter's own number 4 must both answer.
    const struct {
        const char *what;
        int16_t dev;
        const char *mount_point;
        std::string host_root;
        int32_t result;
        std::vector<int16_t> mounted; // drive numbers that answer root
        std::string folder;
        bool case_insensitive;
    } rows[] = {
        {"u:\\e under 20, copied under 4", 20, "u:\\e", "", 0, {20, 4}, e, false},
        {"U:\\E", 21, "U:\\E", "", 0, {21, 4}, e, false},
        {"E:", 4, "E:", "", 0, {4}, e, false},
        {"an unmapped letter", 16, "u:\\q", e, -34, {}, "", false},
        {"a letter whose folder is missing", 12, "M:", "", -34, {}, "", false},
        {"no letter: a folder inside E", 7, "X", e + "/sub/.", 0, {7}, e + "/sub", true},
        {"no letter: a missing folder inside E", 8, "u:\\1", e + "/none", -34, {}, "", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // The reset unmounts what the previous row mounted. Without it, a number left over from an
        // earlier row would answer root and fail the probe below.
        NFReset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(native_init(row.dev, row.mount_point, row.host_root, true), row.result);
        const std::string log = testing::internal::GetCapturedStderr();
        if (row.result == 0) {
            // The log line carries the resolved folder followed by its length in brackets. For the
            // row that asks for "/sub/." the folder expected is the one without the trailing dot.
            EXPECT_NE(
                log.find("fs_hostRoot   = " + row.folder + " [" + std::to_string(row.folder.size()) + "]"),
                std::string::npos)
                << log;
        }
        // All numbers from 0 to 25 are probed, so a mount that appears under an unwanted number
        // fails as surely as one that is missing. Numbers without a mount must answer -46.
        for (int16_t d = 0; d < 26; d++) {
            const bool mounted = std::find(row.mounted.begin(), row.mounted.end(), d) != row.mounted.end();
            ASSERT_EQ(root(d, 0), mounted ? 0 : -46) << d;
            if (!mounted) continue;
            EXPECT_EQ(peek_l(C(0)), FILESYS);
            EXPECT_EQ(peek_w(C(0) + 4), (uint16_t)d);
            EXPECT_EQ(getxattr(0), 0);
            EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(row.folder));
            // native_init passes true for case-insensitive in every row, yet the rows mounted by
            // letter expect -33 for the lower-case name: the mapping of E was made case-sensitive,
            // and that setting wins over the guest's.
            if (row.folder == e) {
                EXPECT_EQ(lookup(0, "readme.txt", 1), row.case_insensitive ? 0 : -33);
            }
            // For a valid cookie the driver's address is the return value and the long at BUF is
            // cleared. For an invalid one the roles change: the call returns 0 and the error code
            // goes to BUF.
            EXPECT_EQ(call(id + GETDEV, {C(0), BUF}), (int32_t)DEVDRV);
            EXPECT_EQ(peek_l(BUF), 0u);
        }
    }
    // The guest's flag holds where no letter is found.
    NFReset();
    EXPECT_EQ(native_init(7, "X", e, false), 0);
    ASSERT_EQ(root(7, 0), 0);
    EXPECT_EQ(lookup(0, "readme.txt", 1), -33);
    // A number mounted already keeps its drive.
    EXPECT_EQ(native_init(7, "X", e + "/sub"), 0);
    // The second native_init named the subfolder and returned 0, but the root still has E's inode,
    // so success here does not mean that the new folder was taken.
    ASSERT_EQ(root(7, 0), 0);
    EXPECT_EQ(getxattr(0), 0);
    EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(e));
}

// A node lives as long as a cookie or a child node refers to it. Releasing the last cookie of a
// childless node frees it, and the freeing then climbs to each parent that has neither cookies nor
// other children.
TEST_F(HostFsTest, RootsReleaseAndTheFreeingChain) {
    const std::string e = drive('E', "e");
    std::filesystem::create_directories(e + "/sub");
    write_bytes(e + "/sub/f", {1, 2, 3});
    // Two root calls on one drive give two nodes with separate handles, so releasing one later
    // leaves the other usable.
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(root(4, 1), 0);
    EXPECT_NE(handle(0), handle(1));
    EXPECT_NE(handle(0), 0u);
    // An unmounted drive: -46, the record written back as it was.
    set_cookie(2, 0x11111111, 0x2222, 0x33333333);
    EXPECT_EQ(root(5, 2), -46);
    EXPECT_EQ(peek_l(C(2)), 0x11111111u);
    EXPECT_EQ(peek_l(C(2) + 8), 0x33333333u);

    ASSERT_EQ(lookup(0, "sub", 2), 0);
    ASSERT_EQ(lookup(2, "f", 3), 0);
    EXPECT_EQ(release(2), 0);
    // The first release took the only cookie of sub, while f still needs sub as its parent to
    // build a path. A further release therefore gets -36 and changes nothing, and the handle keeps
    // answering.
    EXPECT_EQ(release(2), -36) << "sub has no cookie left but stays for f";
    EXPECT_EQ(getxattr(2), 0);
    // This one call frees two nodes, f and then sub, which was waiting only for its child. It
    // stops at the root, whose own cookie is still held.
    EXPECT_EQ(release(3), 0) << "frees f, then sub";
    EXPECT_EQ(getxattr(3), -37);
    EXPECT_EQ(getxattr(2), -37);
    EXPECT_EQ(release(2), -37);
    EXPECT_EQ(getxattr(0), 0) << "the root keeps its cookie";
    EXPECT_EQ(release(0), 0);
    EXPECT_EQ(getxattr(0), -37);
    EXPECT_EQ(getxattr(1), 0);

    // A released handle is not issued again by the lookups that follow.
    ASSERT_EQ(lookup(1, "sub", 2), 0);
    const uint32_t gone = handle(2);
    EXPECT_EQ(release(2), 0);
    // Both spellings name the same folder on this case-insensitive drive. The loop creates and
    // frees nodes many times over, giving the host's allocator every chance to return an old
    // address; the handle must differ even then.
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(lookup(1, i % 2 ? "sub" : "SUB", 3), 0);
        ASSERT_NE(handle(3), gone);
        // Every third lookup, from i = 0 on, keeps its cookie. The loop thus mixes lookups after a
        // release with lookups while an earlier cookie is still held.
        if (i % 3) {
            ASSERT_EQ(release(3), 0);
        }
    }
    // Puts the old index back into the cookie as a guest holding a stale copy would. It must be
    // refused, not lead to a node created since.
    poke_l(C(2) + 8, gone);
    EXPECT_EQ(getxattr(2), -37);
}

// Handles are running numbers, not addresses or reused table positions. That is what lets a stale
// guest cookie be recognised, since a number once given out does not come back.
TEST_F(HostFsTest, HandlesComeFromACounter) {
    int a, b, c;
    NativeTypeMapper<int *> m;
    m.putNative(&a);
    m.putNative(&b);
    // Entering a pointer that is already known keeps its number and does not use up a new one: b
    // has 2, and c will get 3.
    m.putNative(&a);
    EXPECT_EQ(m.getHandle(&a), 1u);
    EXPECT_EQ(m.getHandle(&b), 2u);
    m.removeNative(&a);
    // A removed number finds nothing, and the next pointer gets 3 although 1 is free again.
    EXPECT_EQ(m.getNative(1), nullptr);
    m.putNative(&c);
    EXPECT_EQ(m.getHandle(&c), 3u);
    EXPECT_EQ(m.getNative(3), &c);
    // An unknown pointer gives 0. Numbering starts at 1, so 0 cannot be mistaken for a real
    // handle.
    EXPECT_EQ(m.getHandle(&a), 0u);
    m.clear();
    m.putNative(&a);
    EXPECT_EQ(m.getHandle(&a), 4u) << "the counter runs on after clear";
}

// A duplicate gets a node of its own, while a lookup that leads to an existing node, by an empty
// name, a dot or two dots, adds one cookie to that node. The release counts at the end follow from
// this difference.
TEST_F(HostFsTest, DupcookieLookupOfDotsAndDotDot) {
    const std::string e = drive('E', "e");
    std::filesystem::create_directories(e + "/sub");
    ASSERT_EQ(root(4, 0), 0);
    // The 12 bytes of the source cookie are kept to prove that duplicating does not alter it. The
    // destination is passed first and the source second, so a swapped order would show here.
    const std::vector<uint8_t> before(MEMBaseDiff + C(0), MEMBaseDiff + C(0) + 12);
    ASSERT_EQ(call(id + DUPCOOKIE, {C(1), C(0)}), 0);
    EXPECT_EQ(std::vector<uint8_t>(MEMBaseDiff + C(0), MEMBaseDiff + C(0) + 12), before);
    EXPECT_NE(handle(1), handle(0));
    EXPECT_EQ(peek_l(C(1)), FILESYS);
    EXPECT_EQ(getxattr(1), 0);
    EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(e));
    // Going up from a root is not answered with a node but with -200. The copy has to remember
    // that it is a root, or the lookup would climb to the folder above the drive.
    EXPECT_EQ(lookup(1, "..", 2), -200) << "the copy is a root too";
    EXPECT_EQ(release(1), 0);
    EXPECT_EQ(getxattr(0), 0);

    ASSERT_EQ(lookup(0, "sub", 1), 0);
    // Both names stand for the folder itself. The handle stays the same, yet each lookup has to be
    // paired with a release of its own.
    for (const char *same : {"", "."}) {
        ASSERT_EQ(lookup(1, same, 2), 0) << same;
        EXPECT_EQ(handle(2), handle(1));
    }
    ASSERT_EQ(lookup(1, "..", 3), 0);
    EXPECT_EQ(handle(3), handle(0));
    EXPECT_EQ(lookup(0, "..", 4), -200);
    // sub holds three cookies now, the root two.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(release(1), 0);
    // The three releases used up the lookup of "sub" and the two that repeated it, so the node is
    // gone and its index unknown. The root survives because it has two cookies of its own.
    EXPECT_EQ(release(1), -37);
    EXPECT_EQ(release(0), 0);
    EXPECT_EQ(release(0), 0);
    EXPECT_EQ(release(0), -37);
}

// A name is tried against the host's names directly, by case rules that depend on the drive, and
// against the upper-case 8.3 form of each host name. The same three files are laid out on both
// drives so that only the case flag differs.
TEST_F(HostFsTest, NamesMatchedByCaseAndBy8Point3Forms) {
    const std::string ci = drive('E', "e"), cs = drive('F', "f", false);
    for (const std::string &d : {ci, cs}) {
        write_bytes(d + "/README.TXT", {1});
        write_bytes(d + "/verylongname.text", {2});
        write_bytes(d + "/Mixed", {3});
    }
    // "MIXED" is found even on the case-sensitive drive, because it is the 8.3 form of "Mixed";
    // "mixed" is not. The short form itself must be in upper case: "veryl~ca.tex" fails on both
    // drives. "README.TX" shows that a mere beginning of a name is no match.
    const struct {
        const char *name;
        int32_t insensitive, sensitive;
        const char *host; // the file the node finds
    } rows[] = {
        {"readme.txt", 0, -33, "README.TXT"},
        {"README.TXT", 0, 0, "README.TXT"},
        {"ReadMe.Txt", 0, -33, "README.TXT"},
        {"README.TX", -33, -33, ""},
        {"VERYL~CA.TEX", 0, 0, "verylongname.text"},
        {"veryl~ca.tex", -33, -33, ""},
        {"MIXED", 0, 0, "Mixed"},
        {"mixed", 0, -33, "Mixed"},
    };
    for (const auto &row : rows) {
        // Drive number 4 is E, case-insensitive, and 5 is F, case-sensitive.
        for (int drv : {4, 5}) {
            SCOPED_TRACE(std::string(row.name) + (drv == 4 ? " case-insensitive" : " case-sensitive"));
            ASSERT_EQ(root((int16_t)drv, 0), 0);
            const int32_t want = drv == 4 ? row.insensitive : row.sensitive;
            ASSERT_EQ(lookup(0, row.name, 1), want);
            if (want != 0) continue;
            // The node keeps the guest's name; every later path build finds the host file again.
            EXPECT_EQ(getxattr(1), 0);
            EXPECT_EQ(xattr_ino(), (uint32_t)ino_of((drv == 4 ? ci : cs) + "/" + row.host));
            EXPECT_EQ(getname(0, 1, 64), 0);
            // The path handed back has the host's spelling, not the one used in the lookup: after
            // "readme.txt" it reads "\README.TXT".
            EXPECT_EQ(guest_text(BUF), std::string("\\") + row.host);
        }
    }

    // A base of more than eight characters before an extension is cut to five, then a tilde and
    // two characters fill it to eight: "verylongname.text" becomes "VERYL~CA.TEX". Without an
    // extension the ninth character moves behind a dot, and where still more is lost the tilde
    // mark takes the extension. The last dot splits the name; earlier dots and spaces become
    // underscores.
    const struct {
        const char *host, *form;
    } forms[] = {{"verylongname.text", "VERYL~CA.TEX"},
                 {"longname1", "LONGNAME.1"},
                 {"name.", "NAME.~9F"},
                 {"my file.txt", "MY_FILE.TXT"},
                 {".profile", "_PROFILE"},
                 {"file.tar.gz", "FILE_TAR.GZ"},
                 {"readme.txt", "README.TXT"},
                 {".", "."},
                 {"..", ".."},
                 {"abcdefghijklmnop", "ABCDEFGH.~C8"},
                 {"abcdefghi.", "ABCDEFGH.~63"}};
    for (const auto &f : forms)
        EXPECT_EQ(HostFs::transformFileName(f.host), f.form) << f.host;
}

// Compares both attribute records with the host's lstat for five kinds of file. A link has to be
// described as itself, so lstat and not stat supplies the expected values.
TEST_F(HostFsTest, AttributesOfFilesFoldersFifosSocketsAndLinks) {
    const std::string e = drive('E', "e");
    const std::string file = e + "/prog";
    write_bytes(file, std::vector<uint8_t>(5000, 7));
    ASSERT_EQ(chmod(file.c_str(), 04755), 0);
    // The second name raises the link count to 2, so the count field can be told from a constant
    // 1.
    ASSERT_EQ(link(file.c_str(), (e + "/hard").c_str()), 0);
    // 2024-02-29 13:45:31 UTC, 22:45:30 in Japan; access 1975-06-15 12:00:00 UTC.
    const struct timespec times[2] = {{172065600, 0}, {1709214331, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::filesystem::create_directories(e + "/folder");
    ASSERT_EQ(mkfifo((e + "/fifo").c_str(), 0640), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = e + "/sock";
    // The strict comparison leaves room for the terminating NUL that strcpy adds. A longer
    // temporary directory stops the test here instead of overrunning the array.
    ASSERT_LT(sock_path.size(), sizeof(addr.sun_path));
    strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(bind(sock, (sockaddr *)&addr, sizeof(addr)), 0);
    // Closing the descriptor leaves the socket's name in the folder, and that entry is what the
    // lookup finds.
    close(sock);
    ASSERT_EQ(symlink("prog", (e + "/link").c_str()), 0);

    ASSERT_EQ(root(4, 0), 0);
    // The type bits must be translated, since the numbers overlap: Linux uses 0x1000 for a FIFO,
    // which the guest reads as a socket, and 0xA000 for a link, which the guest reads as a FIFO.
    // The permissions of the folder and the socket assume a umask of 022.
    const struct {
        const char *name;
        uint16_t mode;
        uint16_t attr;
    } kinds[] = {{"prog", 0x8000 | 04755, 0},
                 {"folder", 0x4000 | 0755, 0x10},
                 {"fifo", 0xA000 | 0640, 0},
                 {"sock", 0x1000 | (0777 & ~022), 0},
                 {"link", 0xE000 | 0777, 0}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(lookup(0, k.name, 1), 0);
        const struct stat st = lstat_of(e + "/" + k.name);
        // The filler makes an unwritten field visible. The reserved fields at the end are expected
        // as 0, which only an explicit write of the whole 52 bytes can give.
        std::memset(MEMBaseDiff + XATTR, 0xEE, 52);
        ASSERT_EQ(getxattr(1), 0);
        EXPECT_EQ(peek_w(XATTR + 0), k.mode);
        EXPECT_EQ(peek_l(XATTR + 2), (uint32_t)st.st_ino);
        EXPECT_EQ(peek_w(XATTR + 6), (uint16_t)st.st_dev);
        EXPECT_EQ(peek_w(XATTR + 8), 0);
        EXPECT_EQ(peek_w(XATTR + 10), (uint16_t)st.st_nlink);
        EXPECT_EQ(peek_w(XATTR + 12), (uint16_t)st.st_uid);
        EXPECT_EQ(peek_w(XATTR + 14), (uint16_t)st.st_gid);
        EXPECT_EQ(peek_l(XATTR + 16), (uint32_t)st.st_size);
        EXPECT_EQ(peek_l(XATTR + 20), (uint32_t)st.st_blksize);
        EXPECT_EQ(peek_l(XATTR + 24), (uint32_t)st.st_blocks);
        EXPECT_EQ(peek_w(XATTR + 28), HostFs::time2dos(st.st_mtime));
        EXPECT_EQ(peek_w(XATTR + 30), HostFs::date2dos(st.st_mtime));
        EXPECT_EQ(peek_w(XATTR + 32), HostFs::time2dos(st.st_atime));
        EXPECT_EQ(peek_w(XATTR + 34), HostFs::date2dos(st.st_atime));
        EXPECT_EQ(peek_w(XATTR + 36), HostFs::time2dos(st.st_ctime));
        EXPECT_EQ(peek_w(XATTR + 38), HostFs::date2dos(st.st_ctime));
        EXPECT_EQ(peek_w(XATTR + 40), k.attr);
        EXPECT_EQ(peek_w(XATTR + 42), 0);
        EXPECT_EQ(peek_l(XATTR + 44), 0u);
        EXPECT_EQ(peek_l(XATTR + 48), 0u);

        std::memset(MEMBaseDiff + STAT, 0xEE, 100);
        ASSERT_EQ(stat64(1), 0);
        // The record is 25 longs, 100 bytes, and starts from filler too. The size stands in long
        // 19 with a zero long before it, and the three times are in longs 10, 13 and 16 with zeros
        // after each, even where the host has a fraction of a second.
        const uint32_t want[25] = {0,
                                   (uint32_t)st.st_dev,
                                   (uint32_t)st.st_ino,
                                   k.mode,
                                   (uint32_t)st.st_nlink,
                                   st.st_uid,
                                   st.st_gid,
                                   0,
                                   (uint32_t)st.st_rdev,
                                   0,
                                   (uint32_t)st.st_atime,
                                   0,
                                   0,
                                   (uint32_t)st.st_mtime,
                                   0,
                                   0,
                                   (uint32_t)st.st_ctime,
                                   0,
                                   0,
                                   (uint32_t)st.st_size,
                                   0,
                                   (uint32_t)st.st_blocks,
                                   (uint32_t)st.st_blksize,
                                   0,
                                   0};
        for (int i = 0; i < 25; i++)
            EXPECT_EQ(peek_l(STAT + 4 * i), want[i]) << "long " << i;
        EXPECT_EQ(release(1), 0);
    }
    // The file's times as DOS words; its two links.
    ASSERT_EQ(lookup(0, "prog", 1), 0);
    ASSERT_EQ(getxattr(1), 0);
    EXPECT_EQ(peek_w(XATTR + 10), 2);
    // Seconds are stored halved to fit five bits: 31 becomes 15.
    EXPECT_EQ(peek_w(XATTR + 28), 22 << 11 | 45 << 5 | 15);
    EXPECT_EQ(peek_w(XATTR + 30), 44 << 9 | 2 << 5 | 29);
    EXPECT_EQ(peek_w(XATTR + 32), 21 << 11);
    // Years count from 1980, and 1975 lies before that. The year bits stay 0 while month and day
    // are kept, so the word holds just 6 << 5 | 15.
    EXPECT_EQ(peek_w(XATTR + 34), 6 << 5 | 15);
}

// Time packs as hour << 11, minute << 5 and half the seconds; date as years since 1980 << 9, month
// << 5 and day. The expected words use the local time of Japan, nine hours ahead, so several rows
// change the day as well as the hour.
TEST_F(HostFsTest, DosTimesAndDates) {
    const struct {
        int64_t t;
        uint16_t time, date;
    } rows[] = {
        {946684800, 9 << 11, 20 << 9 | 1 << 5 | 1},                // 2000-01-01 09:00:00 in Japan
        {946684799, 8 << 11 | 59 << 5 | 29, 20 << 9 | 1 << 5 | 1}, // one second earlier
        {172065600, 21 << 11, 6 << 5 | 15},                        // 1975: no year
        {320716800 + 86399, 8 << 11 | 59 << 5 | 29, 3 << 5 | 2},   // 1980-03-02, still year 0
        {347122800, 0, 1 << 9 | 1 << 5 | 1},                       // 1981-01-01 00:00:00
        {INT64_MAX, 0, 0},                                         // no calendar time
    };
    for (const auto &r : rows) {
        EXPECT_EQ(HostFs::time2dos(r.t), r.time) << r.t;
        EXPECT_EQ(HostFs::date2dos(r.t), r.date) << r.t;
    }
}

// The low twelve bits, including set-user, set-group and sticky, pass through unchanged while the
// type is mapped. An unknown type, as in 0xF000 | 0644, loses its type bits and keeps 0644.
TEST_F(HostFsTest, ModeAndErrnoTables) {
    const struct {
        uint32_t host;
        uint16_t mint;
    } modes[] = {{S_IFSOCK | 0755, 0x1000 | 0755},  {S_IFCHR | 0620, 0x2000 | 0620},
                 {S_IFDIR | 01777, 0x4000 | 01777}, {S_IFBLK | 0660, 0x6000 | 0660},
                 {S_IFREG | 06755, 0x8000 | 06755}, {S_IFIFO | 0600, 0xA000 | 0600},
                 {S_IFLNK | 0777, 0xE000 | 0777},   {0xF000 | 0644, 0644}};
    for (const auto &m : modes)
        EXPECT_EQ(HostFs::modeHost2Mint(m.host), m.mint) << std::oct << m.host;
    // The default of -7 equals none of the mapped results, so the rows that expect it prove that
    // the code fell through the table. Error 0 is treated like any other unlisted value.
    const struct {
        int host;
        int32_t mint;
    } codes[] = {{EPERM, -36},  {EACCES, -36},   {ENFILE, -36},  {ENOENT, -33}, {ECHILD, -33},
                 {EIO, -90},    {ENXIO, -46},    {ENOEXEC, -66}, {EBADF, -37},  {ENOMEM, -39},
                 {EFAULT, -40}, {EEXIST, -85},   {EXDEV, -48},   {ENODEV, -15}, {ENOTDIR, -34},
                 {EINVAL, -32}, {EMFILE, -35},   {ENOSPC, -91},  {EROFS, -13},  {ENAMETOOLONG, -64},
                 {ELOOP, -7},   {ENOTEMPTY, -7}, {0, -7}};
    for (const auto &c : codes)
        EXPECT_EQ(HostFs::errnoHost2Mint(c.host, -7), c.mint) << c.host;
}

// The path is built from the node of the folder up to the node of the given root, and the buffer
// size must hold it with its NUL before anything is stored.
TEST_F(HostFsTest, Getname) {
    const std::string e = drive('E', "e");
    std::filesystem::create_directories(e + "/sub/deeper");
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(lookup(0, "sub", 1), 0);
    ASSERT_EQ(lookup(1, "deeper", 2), 0);
    // "\sub\deeper" has 11 characters, so 12 bytes are just enough and 11 give -64. An empty path
    // still needs one byte. The size is a signed word: if the negative rows were taken as unsigned
    // they would look like large buffers and be accepted.
    const struct {
        int root_c, dir_c;
        int16_t size;
        int32_t result;
        const char *name;
    } rows[] = {
        {0, 2, 64, 0, "\\sub\\deeper"},
        {0, 2, 12, 0, "\\sub\\deeper"},
        {0, 2, 11, -64, nullptr},
        {1, 2, 64, 0, "\\deeper"},
        {0, 0, 64, 0, ""},
        {2, 2, 1, 0, ""},
        {2, 2, 0, -64, nullptr},
        {0, 2, -1, -64, nullptr},
        {0, 2, -32768, -64, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.root_c) + " " + std::to_string(r.dir_c) + " " + std::to_string(r.size));
        std::memset(MEMBaseDiff + BUF, 0xEE, 64);
        EXPECT_EQ(getname(r.root_c, r.dir_c, r.size), r.result);
        if (r.name) {
            EXPECT_EQ(guest_text(BUF), r.name);
            // The byte behind the NUL must still be filler, so the buffer is not cleared or padded
            // up to the size given.
            EXPECT_EQ(peek_b(BUF + (uint32_t)strlen(r.name) + 1), 0xEE) << "name and NUL only";
        } else {
            EXPECT_EQ(peek_b(BUF), 0xEE) << "nothing written";
        }
    }
}

// Every call that takes a cookie must find both its drive and its node before acting, and a
// refused call may leave neither the input nor the output cookie changed.
TEST_F(HostFsTest, UnknownHandlesAndDrivesAreNeverActedOn) {
    const std::string e = drive('E', "e");
    ASSERT_EQ(root(4, 0), 0);
    const uint32_t good = handle(0);
    struct Case {
        const char *what;
        uint16_t dev;
        uint32_t index;
        int32_t code;
    };
    // The last row carries the index of a live node together with a drive that is not mounted. It
    // must give -46, so a good index alone is not enough.
    const Case cases[] = {
        {"unknown index", 4, 0x7654321, -37}, {"index 0", 4, 0, -37}, {"no drive", 9, good, -46}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_cookie(1, 0x5555AAAA, c.dev, c.index);
        set_cookie(2, 0x01020304, 0x0506, 0x0708090A);
        // The range runs from cookie 1 up to cookie 3 and so takes in the cookie read and the one
        // a successful lookup or copy would fill.
        const std::vector<uint8_t> before(MEMBaseDiff + C(1), MEMBaseDiff + C(3));
        auto unchanged = [&] {
            return std::vector<uint8_t>(MEMBaseDiff + C(1), MEMBaseDiff + C(3)) == before;
        };
        EXPECT_EQ(lookup(1, "x", 2), c.code);
        EXPECT_TRUE(unchanged());
        // The dot names need no search in the host's folder, which makes them a path on which the
        // cookie test could be missed.
        EXPECT_EQ(lookup(1, ".", 2), c.code);
        EXPECT_EQ(lookup(1, "..", 2), c.code);
        EXPECT_TRUE(unchanged());
        EXPECT_EQ(getxattr(1), c.code);
        EXPECT_EQ(stat64(1), c.code);
        EXPECT_EQ(getname(0, 1, 64), c.code);
        EXPECT_EQ(getname(1, 0, 64), c.code);
        EXPECT_EQ(call(id + DUPCOOKIE, {C(2), C(1)}), c.code);
        EXPECT_EQ(release(1), c.code);
        EXPECT_TRUE(unchanged());
        poke_l(BUF, 0);
        // The return value is 0 here because this function delivers a driver address, not a code;
        // the error is left in the second argument's long.
        EXPECT_EQ(call(id + GETDEV, {C(1), BUF}), 0);
        EXPECT_EQ((int32_t)peek_l(BUF), c.code);
    }
    EXPECT_EQ(getxattr(0), 0);

    // After the guest's reset no cookie from before names anything, and no drive is mounted.
    ASSERT_EQ(lookup(0, ".", 1), 0);
    NFReset();
    // After the reset both the node and the drive are unknown. The answer is -37 and not -46, so
    // the missing node takes precedence over the missing drive.
    EXPECT_EQ(getxattr(0), -37);
    EXPECT_EQ(release(1), -37);
    EXPECT_EQ(root(4, 2), -46);
    EXPECT_EQ(native_init(4, "E:"), 0);
    ASSERT_EQ(root(4, 2), 0);
    // Mounting the same folder again does not bring back the old number, so a cookie kept across
    // the reset stays refused even though its drive is valid again.
    EXPECT_NE(handle(2), good);
    EXPECT_EQ(getxattr(0), -37);
    EXPECT_EQ(getxattr(2), 0);
}

// Lookups of the links themselves succeed, because a link is not followed until something is
// looked up beneath it. Cookies 1 to 5 hold a plain file and four links, each of which makes the
// next step fail in its own way.
TEST_F(HostFsTest, HostErrorsAndPathsTooLong) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/file", {});
    ASSERT_EQ(symlink("loop2", (e + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (e + "/loop2").c_str()), 0);
    ASSERT_EQ(symlink("nothere", (e + "/dangling").c_str()), 0);
    // Together with the next link this brackets the limit on link texts: 2,047 characters are
    // refused with -64, while 2,046 are read in full and lead to the ordinary -33 for a missing
    // target.
    ASSERT_EQ(symlink(std::string(2047, 'x').c_str(), (e + "/longlink").c_str()), 0);
    std::string longish = "nothere2"; // 2,046 characters that lead to a missing name
    // Each round adds the two characters "./", which do not change where the path leads. Starting
    // from 8 characters, 1,019 rounds give exactly 2,046.
    while (longish.size() < 2046)
        longish = "./" + longish;
    ASSERT_EQ(symlink(longish.c_str(), (e + "/longish").c_str()), 0);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(lookup(0, "file", 1), 0);
    ASSERT_EQ(lookup(0, "loop1", 2), 0);
    ASSERT_EQ(lookup(0, "dangling", 3), 0);
    ASSERT_EQ(lookup(0, "longlink", 4), 0);
    ASSERT_EQ(lookup(0, "longish", 5), 0);
    EXPECT_EQ(lookup(0, "nothing", 9), -33);
    EXPECT_EQ(lookup(1, "x", 9), -34) << "ENOTDIR";
    EXPECT_EQ(lookup(2, "x", 9), -33) << "ELOOP takes the default";
    EXPECT_EQ(lookup(3, "x", 9), -33);
    EXPECT_EQ(getxattr(3), -33) << "a relative link whose target is missing gives nothing";
    EXPECT_EQ(lookup(4, "x", 9), -64) << "a link text that fills the bound";
    EXPECT_EQ(getxattr(4), -64);
    EXPECT_EQ(lookup(5, "x", 9), -33);

    // Folders deep enough that their host path passes 2,047 characters.
    std::string deep = e;
    const std::string part(200, 'd');
    int made = 0;
    // Each level adds 201 characters. If E's path had 30, ten levels would reach 2,040 and still
    // fit, and the eleventh would reach 2,241. The result stays below Linux's own path limit of
    // 4,096, so the host can create it.
    while (deep.size() < 2100) {
        deep += "/" + part;
        made++;
    }
    std::filesystem::create_directories(deep);
    ASSERT_EQ(lookup(0, part, 6), 0);
    int32_t r = 0;
    for (int i = 1; i < made && r == 0; i++) {
        r = lookup(6, part, 7);
        // Cookie 6 is moved down to the folder just found, so each round goes one level deeper
        // until the host path no longer fits and the loop stops on the error.
        if (r == 0) std::memcpy(MEMBaseDiff + C(6), MEMBaseDiff + C(7), 12);
    }
    EXPECT_EQ(r, -64);
    EXPECT_EQ(lookup(0, std::string(2047, 'n'), 9), -64) << "a name that does not fit";
}

// A path belongs to a drive only if the drive's root is followed by a separator or ends there. The
// folders "atari" and "atari2" share their beginning, so a plain prefix comparison would give the
// second to the first.
TEST_F(HostFsTest, DriveFindingMatchesWholeComponents) {
    const std::string a = drive('E', "atari"), a2 = drive('F', "atari2");
    HostFs *h = fs();
    ASSERT_NE(h, nullptr);
    const HostFs::ExtDrive *e = h->findDrive(nullptr, a), *f = h->findDrive(nullptr, a2);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e->driveNumber, 4);
    EXPECT_EQ(f->driveNumber, 5);
    EXPECT_EQ(h->findDrive(nullptr, a2 + "/f"), f);
    EXPECT_EQ(h->findDrive(e, a2 + "/f"), f) << "the own drive does not claim its sibling";
    EXPECT_EQ(h->findDrive(nullptr, a + "/f"), e);
    EXPECT_EQ(h->findDrive(nullptr, a + "\\f"), e);
    EXPECT_EQ(h->findDrive(nullptr, a + "x"), nullptr);
    EXPECT_EQ(h->findDrive(nullptr, dir), nullptr);
    EXPECT_EQ(h->findDrive(nullptr, "c:" + a), nullptr);
    // The root path is replaced by "/" after mapping. The count of 2 covers the slash and its NUL.
    map('Z', "");
    safe_strncpy(bx_options.vlkfs[25].root_path, "/", 2);
    ASSERT_EQ(native_init(25, "Z:"), 0);
    // With "/" as root, no separator follows it in "/etc"; the slash is part of the root itself.
    // The match must allow for that, or such a drive would claim nothing but "/".
    EXPECT_EQ(h->findDrive(nullptr, "/etc")->driveNumber, 25);
    EXPECT_EQ(h->findDrive(nullptr, a + "/f"), e) << "the mounts in order";
}

// Every road out of the mapped folders: names, guest-named roots, host links out and through a chain
// that passes outside; links inside and into a second drive work. Nothing outside is read, listed,
// followed or reported.
TEST_F(HostFsTest, NothingOutsideTheDrivesIsReached) {
    const std::string e = drive('E', "e"), f = drive('F', "f");
    const std::string sib = dir + "/e2", out = dir + "/out";
    std::filesystem::create_directories(e + "/sub");
    std::filesystem::create_directories(sib);
    std::filesystem::create_directories(out + "/dir");
    write_bytes(sib + "/f", {1});
    write_bytes(out + "/secret", {2});
    write_bytes(f + "/ffile", {3});
    write_bytes(e + "/sub/x", {4});
    // This link leads from outside back into E. A chain through it ends in a mapped folder but
    // passes a place that is not, which tells a check of every step from a check of the final
    // target.
    ASSERT_EQ(symlink(e.c_str(), (out + "/hop").c_str()), 0);
    const struct {
        const char *name, *target;
    } links[] = {{"toroot", "/"},
                 {"tosib", "../e2"},
                 {"tosibabs", ""},
                 {"relout", "../out"},
                 {"chain", "chain2"},
                 {"chain2", "../out/hop"},
                 {"tof", ""},
                 {"inside", "sub"},
                 {"todir", "sub/../.."},
                 {"toparent", ".."},
                 {"outback", "../out/../e/sub"}};
    for (const auto &l : links) {
        // The two links with empty targets need absolute paths, known only at run time, so their
        // targets are filled in here.
        std::string target = l.target;
        if (!strcmp(l.name, "tosibabs")) target = sib;
        if (!strcmp(l.name, "tof")) target = f;
        ASSERT_EQ(symlink(target.c_str(), (e + "/" + l.name).c_str()), 0) << l.name;
    }
    const std::set<std::string> drives = {e, f};
    // The access times are set back before the snapshot, so that a later read or listing of
    // something outside leaves a changed time to compare.
    age_access_times(drives);
    const Snapshot before = snapshot(drives);

    ASSERT_EQ(root(4, 0), 0);
    // Name matching counts a link out as existing, so E's folder is never listed to match one.
    const struct timespec aged[2] = {{lstat_of(e).st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
    // Access time is put an hour before the modification time, which itself is left alone. A host
    // that updates access times only when they are older than the modification would then record
    // even a single listing of E.
    ASSERT_EQ(utimensat(AT_FDCWD, e.c_str(), aged, 0), 0);
    // Names holding a separator give -33 and are not split into steps: "sub/x" exists on the host
    // but is no name in the root. A link that leaves the drives gives -36, even when, like
    // "outback", its path returns. "tof" ends in F, which is mapped, and works.
    const struct {
        const char *folder; // a link in E's root, or "" for the root itself
        const char *name;
        int32_t result;
    } rows[] = {
        {"", "../x", -33},      {"", "a/../../x", -33}, {"", "/etc", -33},      {"", "sub/x", -33},
        {"toroot", "etc", -36}, {"tosib", "f", -36},    {"tosibabs", "f", -36}, {"relout", "secret", -36},
        {"chain", "x", -36},    {"todir", "e", -36},    {"toparent", "e", -36}, {"tof", "ffile", 0},
        {"outback", "x", -36}, // a step outside ends the walk, though the path would come back
        {"inside", "x", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.folder) + " / " + r.name);
        int dir_c = 0;
        if (*r.folder) {
            ASSERT_EQ(lookup(0, r.folder, 1), 0);
            dir_c = 1;
            // The link itself, in either record.
            ASSERT_EQ(getxattr(1), 0);
            // A link that points outside can still be looked up and described, because that needs
            // only the entry inside E. The type must be that of a link; a folder's type here would
            // mean that the target had been examined.
            EXPECT_EQ(xattr_mode() & 0xF000, 0xE000);
            EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(e + "/" + r.folder));
            ASSERT_EQ(stat64(1), 0);
            EXPECT_EQ(peek_l(STAT + 12) & 0xF000, 0xE000u);
            EXPECT_EQ(getname(0, 1, 64), 0);
            EXPECT_EQ(guest_text(BUF), std::string("\\") + r.folder);
        }
        const int32_t got = lookup(dir_c, r.name, 2);
        EXPECT_EQ(got, r.result);
        if (got == 0) {
            EXPECT_EQ(getxattr(2), 0);
            EXPECT_EQ(stat64(2), 0);
            EXPECT_EQ(getname(0, 2, 64), 0);
            EXPECT_EQ(guest_text(BUF), std::string("\\") + r.folder + "\\" + r.name);
        }
    }
    EXPECT_EQ(lstat_of(e).st_atime, aged[0].tv_sec) << "E's folder was listed";
    // The folder behind "toroot" is "/": its node answers, but shows the link.
    ASSERT_EQ(lookup(0, "toroot", 1), 0);
    ASSERT_EQ(lookup(1, ".", 2), 0);
    EXPECT_EQ(getxattr(2), 0);
    EXPECT_EQ(xattr_mode() & 0xF000, 0xE000);
    // Into F through the link: F's file.
    ASSERT_EQ(lookup(0, "tof", 1), 0);
    // The guest's upper-case name has to be matched by listing F's folder, so the walk through the
    // link must deliver the real folder for name matching too, not just for opening an exact name.
    ASSERT_EQ(lookup(1, "FFILE", 2), 0);
    ASSERT_EQ(getxattr(2), 0);
    EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(f + "/ffile"));

    // Roots the guest names must lie in a mapped folder.
    for (const std::string &guest_root : {std::string("/"), dir, sib, out, e + "/toroot", e + "/relout",
                                          e + "/..", std::string("relative")}) {
        // No drive letter is given, so the path alone decides. The list has the parent of the
        // mapped folders, a sibling with a similar name, links that lead out and a relative path;
        // each must be judged by where it really leads.
        testing::internal::CaptureStderr();
        EXPECT_EQ(native_init(9, "X", guest_root), -34) << guest_root;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("lies in no [HOSTFS] folder"),
                  std::string::npos);
        // A refused mount leaves the number unused: asking for its root gives the answer of an
        // unmounted drive.
        EXPECT_EQ(root(9, 3), -46);
    }
    EXPECT_EQ(native_init(9, "X", e + "/tof"), 0) << "a link between mapped folders";
    ASSERT_EQ(root(9, 3), 0);
    ASSERT_EQ(getxattr(3), 0);
    EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(f));

    // Compared last, after every lookup and mount attempt above, so that a trace left by any of
    // them counts.
    EXPECT_EQ(snapshot(drives), before);
    expect_nothing_outside_reported();
}

} // namespace
