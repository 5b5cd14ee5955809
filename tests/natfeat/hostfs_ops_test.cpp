// The host file system's file and folder operations on folders of a fresh directory: creation, attributes,
// listings, reads and writes with their handles, links, labels and file-system queries, and the walk
// guarding each of them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>

#include "hostfs_fixture.h"
#include "support/output_checks.h"

namespace {

// The read system calls this thread has made (each measurement costs one more).
uint64_t syscr() {
    char text[1024];
    // The counter is kept per thread, so reads made by other threads of the process do not disturb
    // a measurement.
    const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    // Two calls of this function differ by the reads made between them plus one for this read, so
    // a caller subtracts 1 from the difference.
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    // A failed open or read leaves n at -1. The text then becomes empty, the search finds nothing
    // and the result is 0.
    text[n > 0 ? n : 0] = '\0';
    const char *at = strstr(text, "syscr:");
    return at ? strtoull(at + 6, nullptr, 10) : 0;
}

TEST_F(HostFsTest, CreatThenOpen) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/old", {1});
    // Drives are numbered from A = 0, so 4 is E. The second argument is the cookie slot that
    // receives the root and serves as the folder in the calls below.
    ASSERT_EQ(root(4, 0), 0);
    // Slot 1 gets marker values first, the last of them 3 at offset 8. The creat of a name that
    // already exists must fail and leave that marker as it was.
    set_cookie(1, 1, 2, 3);
    EXPECT_EQ(creat(0, "old", 1), -85);
    EXPECT_EQ(peek_l(C(1) + 8), 3u) << "no output cookie";
    // The mode carries the regular-file bit 0100000 above the permissions. 0640 is also a mode
    // that the common umask of 022 leaves unchanged, so the file's permissions can be compared
    // exactly.
    ASSERT_EQ(creat(0, "new", 1, 0100640), 0);
    EXPECT_EQ(mode_of(e + "/new"), 0640u);
    EXPECT_EQ(peek_l(C(1)), FILESYS);
    // The open after a creat asks for creation and finds the file the creat made; a second does not.
    EXPECT_EQ(open_file(0, 1, G_RDWR | G_CREAT | G_EXCL), 0);
    // The allowance for a file the creat has just made is used up by the first open. From then on
    // G_EXCL means what it says, and the existing file gives -85.
    EXPECT_EQ(open_file(1, 1, G_RDWR | G_CREAT | G_EXCL), -85);
    poke_text(BUF, "hello");
    EXPECT_EQ(fwrite(0, BUF, 5), 5);
    EXPECT_EQ(fclose(0), 0);
    EXPECT_EQ(read_text(e + "/new"), "hello");
    // A new file on a case-insensitive drive named without lower case is made in lower case.
    EXPECT_EQ(creat(0, "README", 2), 0);
    EXPECT_TRUE(std::filesystem::exists(e + "/readme"));
    // On this drive "ReadMe" names the existing "readme", so a spelling that differs only in case
    // counts as a duplicate and no second file is made.
    EXPECT_EQ(creat(0, "ReadMe", 2), -85);
}

TEST_F(HostFsTest, ChattrAndChmod) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/f", {});
    write_bytes(e + "/private", {});
    // The starting modes are set explicitly because those of newly written files depend on the
    // umask.
    ASSERT_EQ(chmod((e + "/f").c_str(), 0644), 0);
    ASSERT_EQ(chmod((e + "/private").c_str(), 0600), 0);
    ASSERT_EQ(symlink("private", (e + "/link").c_str()), 0);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(lookup(0, "f", 1), 0);
    ASSERT_EQ(lookup(0, "link", 2), 0);
    // The rows run in order and each starts from the mode the last one left. On "f", 0x01 takes
    // the write bits away (0644 to 0444), 0x00 gives write to owner, group and others (0444 to
    // 0666), and 0x21 takes them away again. Slot 2 is the link, so its row changes "private",
    // from 0600 to 0400.
    const struct {
        int c;
        int16_t attr;
        const char *file;
        mode_t mode;
    } rows[] = {{1, 0x01, "f", 0444}, {1, 0x00, "f", 0666}, {1, 0x21, "f", 0444}, {2, 0x01, "private", 0400}};
    for (const auto &r : rows) {
        EXPECT_EQ(call(id + CHATTR, {C(r.c), (uint32_t)(uint16_t)r.attr}), 0);
        EXPECT_EQ(mode_of(e + "/" + r.file), r.mode) << r.file << " " << r.attr;
    }
    // 0104755 is the regular-file bit plus 04755. The file type is not something chmod can set,
    // but the set-user-ID bit 04000 has to survive.
    EXPECT_EQ(call(id + CHMOD, {C(1), 0104755}), 0);
    EXPECT_EQ(mode_of(e + "/f"), 04755u);
    EXPECT_EQ(call(id + CHMOD, {C(2), 0640}), 0);
    EXPECT_EQ(mode_of(e + "/private"), 0640u);
    // With its target gone the link dangles. Both calls act on what the link leads to, so they
    // report -33 although the link's own entry still exists.
    std::filesystem::remove(e + "/private");
    EXPECT_EQ(call(id + CHMOD, {C(2), 0640}), -33);
    EXPECT_EQ(call(id + CHATTR, {C(2), 1}), -33);
}

TEST_F(HostFsTest, Listings) {
    const std::string e = drive('E', "e");
    std::filesystem::create_directories(e + "/sub");
    write_bytes(e + "/verylongname.text", {});
    write_bytes(e + "/a", {});
    write_bytes(e + "/sub/b", {});
    ASSERT_EQ(root(4, 0), 0);
    EXPECT_EQ(listing(0), (std::vector<std::string>{"a", "sub", "verylongname.text"}))
        << "no . or .. at a root";
    // The second argument asks for TOS names: upper case, at most eight characters, a dot and
    // three more. "verylongname.text" is shortened to the 12 characters of VERYL~CA.TEX.
    EXPECT_EQ(listing(0, true), (std::vector<std::string>{"A", "SUB", "VERYL~CA.TEX"}));
    ASSERT_EQ(lookup(0, "sub", 1), 0);
    EXPECT_EQ(listing(1), (std::vector<std::string>{".", "..", "b"}));

    // MiNT style: the inode first; each entry's cookie names it.
    ASSERT_EQ(opendir(0, 0), 0);
    // The word at offset 12 of the directory record counts the entries handed out. It starts at 0,
    // goes up by one with each successful readdir and returns to 0 on a rewind.
    EXPECT_EQ(peek_w(D(0) + 12), 0);
    int entries = 0;
    while (readdir(0, 64, 2) == 0) {
        entries++;
        // The name starts after the four bytes of the inode, and the size of 64 passed to readdir
        // covers both.
        const std::string name = guest_text(BUF + 4);
        // The guest's field is 32 bits wide, so the host's inode number is cut to its low 32 bits
        // before comparing.
        EXPECT_EQ(peek_l(BUF), (uint32_t)ino_of(e + "/" + name)) << name;
        EXPECT_EQ(peek_l(C(2)), FILESYS);
        // The word at offset 4 of a cookie is the drive number, here 4 for E.
        EXPECT_EQ(peek_w(C(2) + 4), 4);
        // Asking for the attributes through the cookie proves that it leads to the same file as
        // the name, not just that its fields look right.
        ASSERT_EQ(getxattr(2), 0);
        EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(e + "/" + name));
        EXPECT_EQ(release(2), 0);
        EXPECT_EQ(peek_w(D(0) + 12), entries);
    }
    EXPECT_EQ(entries, 3);
    // Marker values again: at the end of the folder readdir returns -49 and must not touch the
    // output cookie.
    set_cookie(2, 7, 7, 7);
    EXPECT_EQ(readdir(0, 64, 2), -49);
    EXPECT_EQ(peek_l(C(2)), 7u) << "no output cookie at the end";
    EXPECT_EQ(call(id + REWINDDIR, {D(0)}), 0);
    EXPECT_EQ(peek_w(D(0) + 12), 0);
    EXPECT_EQ(readdir(0, 64, 2), 0);
    EXPECT_EQ(closedir(0), 0);

    // TOS style: VERYL~CA.TEX needs 13 bytes; with 12 the entry is refused and consumed.
    for (uint16_t size : {13, 12}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(opendir(0, 0, 1), 0);
        std::vector<int32_t> results;
        std::vector<std::string> names;
        // A full pass gives four results: three entries and the final -49. The limit of six stops
        // the loop if readdir were to repeat an entry without end.
        for (int32_t r = 0; r != -49 && results.size() < 6;) {
            // The fill makes untouched bytes visible. For the name "A" and a size of 13, byte 12
            // can read 0 only if the call cleared the buffer up to its full size, not just behind
            // the name.
            std::memset(MEMBaseDiff + BUF, 0xEE, 16);
            r = readdir(0, size, 2);
            results.push_back(r);
            if (r == 0) names.push_back(guest_text(BUF));
            if (r == 0) {
                EXPECT_EQ(peek_b(BUF + size - 1), 0) << "size bytes written";
            }
        }
        EXPECT_EQ(results.size(), 4u);
        // With 12 bytes the long name gives -64 exactly once. The count of four results above
        // shows that the following readdir went on to the next entry instead of failing on the
        // same one again.
        EXPECT_EQ(std::count(results.begin(), results.end(), -64), size == 12 ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "VERYL~CA.TEX"), size == 13 ? 1 : 0);
        EXPECT_EQ(closedir(0), 0);
    }
    // MiNT style needs the inode, the name and its NUL: "." and "b" fit 6 bytes, ".." does not.
    ASSERT_EQ(opendir(0, 1), 0);
    std::vector<std::string> fitted;
    int refused = 0;
    // The limit of six ends the loop even if a refused entry were never passed over.
    for (int32_t r = 0, n = 0; r != -49 && n < 6; n++) {
        r = readdir(0, 6, 2);
        if (r == 0) fitted.push_back(guest_text(BUF + 4));
        refused += r == -64;
    }
    // The host returns folder entries in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(fitted.begin(), fitted.end());
    EXPECT_EQ(fitted, (std::vector<std::string>{".", "b"}));
    EXPECT_EQ(refused, 1);
}

TEST_F(HostFsTest, ReadsAndWritesInPieces) {
    const std::string e = drive('E', "e");
    std::vector<uint8_t> data(20000);
    // i * 13 alone repeats every 256 bytes, and so would look the same in each 8,192-byte piece. i
    // / 256 adds 32 from one piece to the next, so a piece read twice or put in the wrong place is
    // noticed.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 13 + i / 256);
    write_bytes(e + "/data", data);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(open_name(0, 0, "data", G_RDONLY), 0);
    EXPECT_NE(fp_handle(0), 0u);
    const uint64_t before = syscr();
    EXPECT_EQ(fread(0, BUF, 20000), 20000);
    EXPECT_EQ(syscr() - before - 1, 3u) << "8,192 + 8,192 + 3,616";
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, data.data(), data.size()), 0);
    // The first read ended exactly at the end of the file, so the next one returns 0 bytes, which
    // is not an error.
    EXPECT_EQ(fread(0, BUF, 20000), 0);
    EXPECT_EQ(fseek(0, 19000, 0), 19000);
    EXPECT_EQ(fread(0, BUF, 20000), 1000) << "the shorter count at the end";
    EXPECT_EQ(fclose(0), 0);

    // One byte is the smallest transfer, and 20000 needs more than two pieces of 8,192 bytes.
    for (uint32_t count : {1u, 20000u}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(creat(0, "out" + std::to_string(count), 1), 0);
        ASSERT_EQ(open_file(0, 1, G_WRONLY | G_CREAT | G_TRUNC), 0);
        // The pattern is written straight into guest memory, which then also serves as the
        // expected content of the file.
        for (uint32_t i = 0; i < count; i++)
            MEMBaseDiff[BUF + i] = (uint8_t)(i * 7 + 3);
        EXPECT_EQ(fwrite(0, BUF, count), (int32_t)count);
        EXPECT_EQ(fclose(0), 0);
        EXPECT_EQ(read_bytes(e + "/out" + std::to_string(count)),
                  std::vector<uint8_t>(MEMBaseDiff + BUF, MEMBaseDiff + BUF + count));
    }
    // A close with links left keeps the file open.
    ASSERT_EQ(open_name(0, 0, "data", G_RDONLY), 0);
    // The first word of the file record is its link count. While it is not zero a close succeeds
    // but keeps the handle, so the read after it still works. Once it is back at 0 the close is
    // real, and later calls with the same record get -37.
    poke_w(FP(0), 1);
    EXPECT_EQ(fclose(0), 0);
    EXPECT_EQ(fread(0, BUF, 10), 10);
    poke_w(FP(0), 0);
    EXPECT_EQ(fclose(0), 0);
    EXPECT_EQ(fread(0, BUF, 10), -37);
    EXPECT_EQ(fclose(0), -37);
    // ioctl reads the record and does nothing.
    EXPECT_EQ(call(id + IOCTL, {FP(0)}), -32);
}

TEST_F(HostFsTest, LseekKeepsPositionsBelow2GB) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/big", {});
    // The size is 0xC0000000, more than a signed 32-bit result can hold, so seeks from the end can
    // be tried on both sides of the limit without using disk space.
    ASSERT_EQ(truncate((e + "/big").c_str(), 3LL << 30), 0); // sparse
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(open_name(0, 0, "big", G_RDONLY), 0);
    // Each row starts from the position the last one left. 0x7FFFFFF0 + 0x0F reaches 0x7FFFFFFF,
    // the highest position allowed, and one more gives -64. From the end, 0xC0000000 - 0x40000000
    // = 0x80000000 is just too far, while subtracting 0x50000000 gives 0x70000000. From there
    // -0x70000001 would lead to -1, which gives -32. Whence values other than 0, 1 and 2 also give
    // -32.
    const struct {
        int32_t offset;
        uint32_t whence;
        int32_t result;
        int32_t after; // the position then
    } rows[] = {
        {100, 0, 100, 100},
        {50, 1, 150, 150},
        {0, 3, -32, 150},
        {0, 0xFFFF, -32, 150},
        {0x7FFFFFF0, 0, 0x7FFFFFF0, 0x7FFFFFF0},
        {0x0F, 1, 0x7FFFFFFF, 0x7FFFFFFF},
        {1, 1, -64, 0x7FFFFFFF},
        {0, 2, -64, 0x7FFFFFFF},
        {-0x40000000, 2, -64, 0x7FFFFFFF},
        {-0x50000000, 2, 0x70000000, 0x70000000},
        {-0x70000001, 1, -32, 0x70000000},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(fseek(0, r.offset, r.whence), r.result) << r.offset << " " << r.whence;
        // A relative seek by 0 returns the position without moving it, which shows that a refused
        // seek left it alone.
        EXPECT_EQ(fseek(0, 0, 1), r.after);
    }
}

TEST_F(HostFsTest, Labels) {
    // A drive's label is the last part of its folder's path, without a trailing colon: "Label:" is
    // shown as "Label".
    const std::string atari = drive('E', "Atari");
    drive('F', "Label:");
    map('Z', "");
    // Index 25 is Z. The root folder "/" has no last part to use as a label, so this drive falls
    // back to the file system's own name.
    safe_strncpy(bx_options.vlkfs[25].root_path, "/", 2);
    ASSERT_EQ(native_init(25, "Z:"), 0);
    // A folder's name must fit whole with its NUL: "Atari" needs 6 bytes, and 5 gives -86 with
    // nothing written. The fallback name is cut instead, so 3 bytes hold "HO" and its NUL. With no
    // room at all, it gives -86 too.
    const struct {
        int16_t dev, size;
        int32_t result;
        const char *label;
    } rows[] = {{4, 64, 0, "Atari"},   {4, 6, 0, "Atari"},    {4, 5, -86, nullptr},
                {4, 3, -86, nullptr},  {4, -1, -86, nullptr}, {5, 64, 0, "Label"},
                {25, 64, 0, "HOSTFS"}, {25, 3, 0, "HO"},      {25, 0, -86, nullptr}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.dev) + " " + std::to_string(r.size));
        ASSERT_EQ(root(r.dev, 0), 0);
        // The fill lets the refused rows prove that not even the first byte of the buffer was
        // written.
        std::memset(MEMBaseDiff + BUF, 0xEE, 64);
        EXPECT_EQ(call(id + READLABEL, {C(0), BUF, (uint32_t)(uint16_t)r.size}), r.result);
        if (r.label) {
            EXPECT_EQ(guest_text(BUF), r.label);
        } else {
            EXPECT_EQ(peek_b(BUF), 0xEE);
        }
    }
    // A cookie without a drive still has the file system's name.
    ASSERT_EQ(root(4, 0), 0);
    // This overwrites the cookie's drive number with one that was never set up.
    poke_w(C(0) + 4, 9);
    EXPECT_EQ(call(id + READLABEL, {C(0), BUF, 64}), 0);
    EXPECT_EQ(guest_text(BUF), "HOSTFS");
}

TEST_F(HostFsTest, LinksMadeAndRead) {
    // Two drives whose mount points share a prefix, on folders named otherwise: [HOSTFS] E names "one"
    // when "u:\e" is mounted and "two" when "u:\ex" is.
    const std::string one = map('E', "one");
    ASSERT_EQ(native_init(4, "u:\\e"), 0);
    // Drive 4 keeps the folder it was given when it was set up. Changing the mapping of E
    // afterwards affects only the drive set up next, number 10.
    const std::string two = map('E', "two");
    ASSERT_EQ(native_init(10, "u:\\ex"), 0);
    std::filesystem::create_directories(one + "/a");
    std::filesystem::create_directories(one + "/b");
    // "ab" begins with the name of its neighbour "a". A relative path from "a" to it must be
    // worked out by whole path parts, or the common prefix would be cut in the middle of the name.
    std::filesystem::create_directories(one + "/ab");
    write_bytes(one + "/b/f", {});
    write_bytes(two + "/g", {});
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(lookup(0, "a", 1), 0);
    // The target's mount point becomes the drive's folder; "u:\e" does not claim "u:\ex\f".
    const struct {
        const char *name, *target;
        std::string host;
    } made[] = {{"toex", "u:\\ex\\g", two + "\\g"},
                {"toe", "u:\\e/b/f", one + "/b/f"},
                {"other", "c:\\x", "c:\\x"},
                {"rel", "../b/f", "../b/f"}};
    for (const auto &m : made) {
        poke_text(NAME2, m.target);
        EXPECT_EQ(named(SYMLINK, 1, m.name, {NAME2}), 0) << m.name;
        char text[256] = {};
        // readlink writes no NUL. The zeroed array, read with one byte less than its size, keeps
        // the text terminated.
        EXPECT_GT(::readlink((one + "/a/" + m.name).c_str(), text, sizeof(text) - 1), 0);
        EXPECT_EQ(text, m.host) << m.name;
    }
    poke_text(NAME2, "x");
    EXPECT_EQ(named(SYMLINK, 1, "rel", {NAME2}), -85);

    // These links are made on the host directly, so their texts are absolute host paths that no
    // guest call has converted.
    ASSERT_EQ(symlink((two + "/g").c_str(), (one + "/a/totwo").c_str()), 0);
    ASSERT_EQ(symlink((one + "/ab").c_str(), (one + "/a/sibling").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", (one + "/a/out").c_str()), 0);
    ASSERT_EQ(symlink("../../x", (one + "/a/up").c_str()), 0);
    // An absolute target on the link's own drive is shown relative to the link's folder: from "a",
    // the host path of b/f becomes "../b/f". One on another drive gets that drive's mount point,
    // and one on no drive is shown as it is. A short buffer gets a cut text with its NUL (4 bytes
    // hold "../"), while sizes of 0 or less give -64.
    const struct {
        const char *name;
        int16_t size;
        int32_t result;
        const char *shown;
    } rows[] = {
        {"rel", 64, 0, "../b/f"},     {"toe", 64, 0, "../b/f"},      {"sibling", 64, 0, "../ab"},
        {"totwo", 64, 0, "u:\\ex/g"}, {"out", 64, 0, "/etc/passwd"}, {"up", 64, 0, "../../x"},
        {"rel", 4, 0, "../"},         {"rel", 0, -64, nullptr},      {"rel", -1, -64, nullptr},
        {"other", 64, 0, "c:\\x"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.size));
        // The lookup returns the link itself and does not follow it, so it also succeeds for links
        // whose target does not exist.
        ASSERT_EQ(lookup(1, r.name, 2), 0);
        std::memset(MEMBaseDiff + BUF, 0xEE, 64);
        EXPECT_EQ(call(id + READLINK, {C(2), BUF, (uint32_t)(uint16_t)r.size}), r.result);
        if (r.shown) {
            EXPECT_EQ(guest_text(BUF), r.shown);
        } else {
            EXPECT_EQ(peek_b(BUF), 0xEE) << "nothing written";
        }
    }
    ASSERT_EQ(lookup(0, "b", 2), 0);
    EXPECT_EQ(call(id + READLINK, {C(2), BUF, 64}), -32) << "not a link: EINVAL";
}

TEST_F(HostFsTest, FscntlPathconfAndDfree) {
    // The two drives are made with different last arguments, and of the answers in the table below
    // only number 6 depends on that: 2 on E and 0 on F.
    const std::string e = drive('E', "e"), f = drive('F', "f", false);
    write_bytes(e + "/file", std::vector<uint8_t>(500, 1));
    ASSERT_EQ(root(4, 0), 0);
    // 0xF100 and 0x6D05 name the file system.
    std::memset(MEMBaseDiff + BUF, 0xEE, 80);
    // A buffer address of 0 is accepted: the call succeeds, which tells the guest that the command
    // is known, and writes nothing.
    EXPECT_EQ(named(FSCNTL, 0, "", {0xF100, 0}), 0);
    EXPECT_EQ(peek_b(BUF), 0xEE);
    EXPECT_EQ(named(FSCNTL, 0, "", {0xF100, BUF}), 0);
    EXPECT_EQ(guest_text(BUF), "hostfs-xfs");
    EXPECT_EQ(peek_l(BUF + 32), 4u);
    EXPECT_EQ(peek_l(BUF + 36), 0x000F0000u);
    EXPECT_EQ(guest_text(BUF + 40), "host filesystem");
    // The description's field runs from offset 40 to 71. Its last byte is 0 and no longer 0xEE, so
    // the field is filled to its end.
    EXPECT_EQ(peek_b(BUF + 71), 0);
    std::memset(MEMBaseDiff + BUF, 0xEE, 80);
    EXPECT_EQ(named(FSCNTL, 0, "", {0x6D05, BUF}), 0);
    EXPECT_EQ(guest_text(BUF), "hostfs-xfs");
    EXPECT_EQ(named(FSCNTL, 0, "", {0x1234, BUF}), -32);
    EXPECT_EQ(named(FSCNTL, 0, "", {0x10000 | 0x1234, BUF}), -32);
    // Truncation of a named file, the folder's own times.
    EXPECT_EQ(named(FSCNTL, 0, "file", {0x4604, 100}), 0);
    EXPECT_EQ(std::filesystem::file_size(e + "/file"), 100u);
    EXPECT_EQ(named(FSCNTL, 0, "none", {0x4604, 100}), -33);
    poke_l(BUF, 1000000000);
    poke_l(BUF + 4, 1100000000);
    // The times go to the folder whose cookie is passed. The name is not looked up, so one that
    // does not exist is no obstacle. The buffer holds the access time first and the modification
    // time second.
    EXPECT_EQ(named(FSCNTL, 0, "ignored", {0x4607, BUF}), 0);
    EXPECT_EQ(lstat_of(e).st_atime, 1000000000);
    EXPECT_EQ(lstat_of(e).st_mtime, 1100000000);

    struct statvfs vfs;
    ASSERT_EQ(statvfs(e.c_str(), &vfs), 0);
    std::memset(MEMBaseDiff + BUF, 0xEE, 40);
    EXPECT_EQ(named(FSCNTL, 0, "", {0xF101, BUF}), 0);
    const uint32_t usage[9] = {(uint32_t)vfs.f_bsize, 0, (uint32_t)vfs.f_blocks, 0, 0, ~0u, ~0u, ~0u, ~0u};
    // Entry 4, the blocks available, changes while other programs use the disk, so it is left out
    // here and compared with a tolerance below.
    for (int i = 0; i < 9; i++)
        if (i != 4) {
            EXPECT_EQ(peek_l(BUF + 4 * i), usage[i]) << i;
        }
    EXPECT_NEAR((double)peek_l(BUF + 16), (double)vfs.f_bavail, 4096)
        << "available blocks, while others write";
    // The four longs are the available blocks, the total blocks, the block size in bytes and 1.
    ASSERT_EQ(call(id + DFREE, {C(0), BUF}), 0);
    EXPECT_NEAR((double)peek_l(BUF), (double)vfs.f_bavail, 4096);
    EXPECT_EQ(peek_l(BUF + 4), (uint32_t)vfs.f_blocks);
    EXPECT_EQ(peek_l(BUF + 8), (uint32_t)vfs.f_frsize);
    EXPECT_EQ(peek_l(BUF + 12), 1u);

    // -1 asks for the highest number supported, and the answer 9 matches the table: 9 is still
    // answered, while 10 and -2 give -32.
    const struct {
        int16_t which;
        int32_t e, f;
    } table[] = {{-1, 9, 9},
                 {0, 0x7FFFFFFF, 0x7FFFFFFF},
                 {1, (int32_t)pathconf(e.c_str(), _PC_LINK_MAX), (int32_t)pathconf(e.c_str(), _PC_LINK_MAX)},
                 {2, 2048, 2048},
                 {3, (int32_t)vfs.f_namemax, (int32_t)vfs.f_namemax},
                 {4, (int32_t)vfs.f_bsize, (int32_t)vfs.f_bsize},
                 {5, 0, 0},
                 {6, 2, 0},
                 {7, 0x0FFFFFDF, 0x0FFFFFDF},
                 {8, 0x0FFB, 0x0FFB},
                 {9, 0, 0},
                 {10, -32, -32},
                 {-2, -32, -32}};
    ASSERT_EQ(root(5, 1), 0);
    for (const auto &t : table) {
        EXPECT_EQ(call(id + PATHCONF, {C(0), (uint32_t)(uint16_t)t.which}), t.e) << t.which;
        EXPECT_EQ(call(id + PATHCONF, {C(1), (uint32_t)(uint16_t)t.which}), t.f) << t.which;
    }
    // Without a known drive pathconf still answers number 6 with 2, but dfree has no disk to
    // measure and returns -46.
    poke_w(C(1) + 4, 9);
    EXPECT_EQ(call(id + PATHCONF, {C(1), 6}), 2) << "no drive";
    EXPECT_EQ(call(id + DFREE, {C(1), BUF}), -46);
}

TEST_F(HostFsTest, Datime) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/f", {});
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01 09:00:00 in Japan
    ASSERT_EQ(utimensat(AT_FDCWD, (e + "/f").c_str(), old, 0), 0);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(open_name(0, 0, "f", G_RDWR), 0);
    // The high word is the time, with the hour from bit 11. The low word is the date: years since
    // 1980 from bit 9, the month from bit 5, then the day. 09:00 on 2000-01-01 gives 0x4800 and
    // 0x2821.
    const uint32_t was = (uint32_t)(9 << 11) << 16 | (20 << 9 | 1 << 5 | 1);
    poke_l(BUF, 0);
    EXPECT_EQ(call(id + DATIME, {FP(0), BUF, 0}), 0);
    EXPECT_EQ(peek_l(BUF), was);
    // 2001-02-03 04:05:06 in Japan: the words show the old time, the file the new.
    poke_l(BUF, (uint32_t)(4 << 11 | 5 << 5 | 3) << 16 | (21 << 9 | 2 << 5 | 3));
    // The last argument of 1 sets the time instead of only reading it. Seconds are stored halved,
    // so the 3 passed in means 6.
    EXPECT_EQ(call(id + DATIME, {FP(0), BUF, 1}), 0);
    EXPECT_EQ(peek_l(BUF), was);
    // 981140706 is 19:05:06 UTC on the day before, nine hours behind the local time passed in.
    // Both the access and the modification time are set.
    EXPECT_EQ(lstat_of(e + "/f").st_mtime, 981140706);
    EXPECT_EQ(lstat_of(e + "/f").st_atime, 981140706);

    // A file the host refuses to change: the failure's code, the words still written.
    const int fd = open((e + "/f").c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_IMMUTABLE_FL;
    // Setting this flag takes a privilege and a file system that supports it. Without them the
    // rest of the test is skipped.
    if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "no immutable files here: " << strerror(errno);
    }
    poke_l(BUF, (uint32_t)(4 << 11) << 16 | (30 << 9 | 1 << 5 | 1));
    const int32_t r = call(id + DATIME, {FP(0), BUF, 1});
    // An immutable file cannot be deleted even by root, so the flag is taken off before any result
    // is checked.
    flags &= ~FS_IMMUTABLE_FL;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
    EXPECT_EQ(r, -36);
    // The call failed, yet the buffer holds the file's current time from 2001 and no longer the
    // 2010 date passed in: the old time is written back whether or not the change succeeds.
    EXPECT_EQ(peek_l(BUF), (uint32_t)(4 << 11 | 5 << 5 | 3) << 16 | (21 << 9 | 2 << 5 | 3));
    EXPECT_EQ(lstat_of(e + "/f").st_mtime, 981140706);
}

TEST_F(HostFsTest, FolderAndFileRoundTripsAndHostErrors) {
    const std::string e = drive('E', "e");
    ASSERT_EQ(root(4, 0), 0);
    // The steps build on each other and must stay in this order: "d" is made, refused as a
    // duplicate, renamed to "d2" and then removed.
    const struct {
        uint32_t fn;
        const char *name;
        std::vector<uint32_t> more;
        int32_t result;
        const char *exists, *gone; // after the call
    } steps[] = {
        {MKDIR, "d", {0755}, 0, "d", nullptr},
        {MKDIR, "d", {0755}, -85, "d", nullptr},
        {RENAME, "d", {C(0), NAME2}, 0, "d2", "d"},
        {RMDIR, "d2", {}, 0, nullptr, "d2"},
        {RMDIR, "d2", {}, -33, nullptr, nullptr},
        {MKDIR, "full", {0700}, 0, "full", nullptr},
        {MKDIR, "full/x", {0700}, -33, nullptr, "full/x"},
        {REMOVE, "full", {}, -33, "full", nullptr},
        {RMDIR, "nothere", {}, -33, nullptr, nullptr},
        {REMOVE, "nothere", {}, -33, nullptr, nullptr},
        {RENAME, "nothere", {C(0), NAME2}, -33, nullptr, nullptr},
    };
    // The rename steps hold only the address NAME2, so the text has to be there before the loop
    // runs.
    poke_text(NAME2, "d2");
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(s.fn) + " " + s.name);
        EXPECT_EQ(named(s.fn, 0, s.name, s.more), s.result);
        if (s.exists) {
            EXPECT_TRUE(std::filesystem::exists(e + "/" + s.exists));
        }
        if (s.gone) {
            EXPECT_FALSE(std::filesystem::exists(e + "/" + s.gone));
        }
    }
    EXPECT_EQ(mode_of(e + "/full"), 0700u);
    // A file where a folder is needed, a folder not empty, a file removed.
    write_bytes(e + "/full/f", {});
    ASSERT_EQ(lookup(0, "full", 1), 0);
    EXPECT_EQ(named(RMDIR, 0, "full"), -33) << "not empty: the default";
    // A file where a folder is expected gives -34, unlike the -33 for a folder that still has
    // entries.
    EXPECT_EQ(named(RMDIR, 1, "f"), -34) << "ENOTDIR";
    EXPECT_EQ(named(MKDIR, 1, "f", {0755}), -85);
    poke_text(NAME2, "f/x");
    EXPECT_EQ(named(RENAME, 1, "f", {C(0), NAME2}), -33) << "a name holding '/'";
    poke_text(NAME2, "moved");
    // The target folder is the root, not "full", so this moves the file as well as renaming it.
    // That leaves "full" empty, and its removal at the end succeeds.
    EXPECT_EQ(named(RENAME, 1, "f", {C(0), NAME2}), 0);
    EXPECT_TRUE(std::filesystem::exists(e + "/moved"));
    EXPECT_EQ(named(REMOVE, 0, "moved"), 0);
    EXPECT_FALSE(std::filesystem::exists(e + "/moved"));
    EXPECT_EQ(named(RMDIR, 0, "full"), 0);
}

// FILEPTR and DIR handles are the feature's own: numbers it did not issue, or has closed, touch nothing.
TEST_F(HostFsTest, HandlesNotIssuedAreRefused) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/f", std::vector<uint8_t>(100, 5));
    // A descriptor the test opened itself stands for one belonging to the emulator. It is at
    // position 5, so a read, write or seek that reached it through a guest's number would show.
    const int mine = open((e + "/f").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    ASSERT_EQ(lseek(mine, 5, SEEK_SET), 5);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(open_name(1, 0, "f", G_RDWR), 0);
    const uint32_t issued = fp_handle(1);
    ASSERT_EQ(fclose(1), 0);
    // 0, 1 and 2 are the process's standard streams, and "mine" is a real open descriptor.
    // "issued" was valid until its close, and its successor has not been handed out.
    for (uint32_t h : {0u, 1u, 2u, (uint32_t)mine, issued, issued + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(h);
        // The whole record is copied from a file that did open, so the handle put at offset 4 is
        // the one thing wrong with it.
        std::memcpy(MEMBaseDiff + FP(0), MEMBaseDiff + FP(1), 32);
        poke_l(FP(0) + 4, h);
        EXPECT_EQ(fread(0, BUF, 10), -37);
        EXPECT_EQ(fwrite(0, BUF, 10), -37);
        EXPECT_EQ(fseek(0, 0, 0), -37);
        EXPECT_EQ(fclose(0), -37);
        EXPECT_EQ(peek_l(FP(0) + 4), h);
    }
    // The position is still 5 and the descriptor still open, so none of the calls above reached
    // it.
    EXPECT_EQ(lseek(mine, 0, SEEK_CUR), 5);
    EXPECT_GE(fcntl(mine, F_GETFD), 0);
    close(mine);

    ASSERT_EQ(opendir(0, 0), 0);
    ASSERT_EQ(closedir(0), 0);
    // A folder's handle is the eight bytes at offset 18 of the directory record.
    const std::vector<uint8_t> closed(MEMBaseDiff + D(0) + 18, MEMBaseDiff + D(0) + 26);
    // This folder stays open during the loop, so the closed handle has to be refused even though
    // another folder was opened after it.
    ASSERT_EQ(opendir(1, 0), 0);
    const std::vector<std::vector<uint8_t>> handles = {
        closed, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 3, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}};
    for (const auto &h : handles) {
        std::memcpy(MEMBaseDiff + D(0), MEMBaseDiff + D(1), 32);
        std::memcpy(MEMBaseDiff + D(0) + 18, h.data(), 8);
        EXPECT_EQ(readdir(0, 64, 2), -37);
        EXPECT_EQ(call(id + REWINDDIR, {D(0)}), -37);
        EXPECT_EQ(closedir(0), -37);
    }
    // The open one answers until it is closed; its handle's other four bytes are part of it.
    std::memcpy(MEMBaseDiff + D(0), MEMBaseDiff + D(1), 32);
    // Offset 25 is the last of the handle's eight bytes. Changing it alone must be enough to make
    // the handle unknown.
    poke_b(D(0) + 25, 1);
    EXPECT_EQ(readdir(0, 64, 2), -37);
    EXPECT_EQ(readdir(1, 64, 2), 0);
    EXPECT_EQ(closedir(1), 0);
    EXPECT_EQ(readdir(1, 64, 2), -37);
}

TEST_F(HostFsTest, ResetClosesWhatTheGuestOpened) {
    const std::string e = drive('E', "e");
    write_bytes(e + "/f", {});
    const int before = open_descriptors();
    ASSERT_EQ(root(4, 0), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(open_name(i, 0, "f", G_RDONLY), 0);
    ASSERT_EQ(opendir(0, 0), 0);
    ASSERT_EQ(opendir(1, 0), 0);
    // Three files and two folders hold one descriptor each. Cookies hold none.
    EXPECT_EQ(open_descriptors(), before + 5);
    NFReset();
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(fread(0, BUF, 1), -37);
    EXPECT_EQ(readdir(0, 64, 2), -37);
    // The descriptors it opened do not pass to programs the emulator starts.
    ASSERT_EQ(native_init(4, "E:"), 0);
    ASSERT_EQ(root(4, 0), 0);
    ASSERT_EQ(open_name(0, 0, "f", G_RDONLY), 0);
    ASSERT_EQ(opendir(0, 0), 0);
    int cloexec = 0;
    for (const auto &ent : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(ent.path().filename().string());
        char target[512] = {};
        // The listing also shows descriptors that have nothing to do with the drive, such as the
        // one used to walk this folder. Those whose path starts with E's folder are counted.
        if (::readlink(ent.path().c_str(), target, sizeof(target) - 1) > 0 &&
            std::string(target).find(e) == 0)
            cloexec += (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? 1 : -100;
    }
    // A descriptor with the flag adds 1 and one without it subtracts 100, so the sum is 2 only if
    // the file's and the folder's both have it.
    EXPECT_EQ(cloexec, 2);
}

// The walk guards every operation: names holding '/', folders and files reached through links out, a
// dangling link to an outside place, a drive's folder (E's own, or one inside it) or a folder above one as
// an entry, and ".." entries that climb out. Nothing outside changes or is read.
TEST_F(HostFsTest, NoOperationReachesOutside) {
    // Guest addresses for two more rename targets, 256 and 320 bytes past BUF, where the short
    // records used at BUF do not reach them.
    static constexpr uint32_t EMPTY = BUF + 0x100, A = BUF + 0x140;
    const std::string e = drive('E', "e");
    const std::string out = dir + "/out";
    std::filesystem::create_directories(out + "/folder");
    std::filesystem::create_directories(e + "/sub");
    std::filesystem::create_directories(e + "/x");
    std::filesystem::create_directories(e + "/a/b");
    write_bytes(out + "/secret", {1, 2, 3});
    write_bytes(e + "/x/inx", {});
    ASSERT_EQ(symlink(out.c_str(), (e + "/outdir").c_str()), 0);
    ASSERT_EQ(symlink("../out/secret", (e + "/outfile").c_str()), 0);
    ASSERT_EQ(symlink((out + "/new").c_str(), (e + "/dangling").c_str()), 0);
    // From a/b this link leads to x in E's own folder. For E that is inside, but for drive F,
    // whose root is a/b, it lies outside.
    ASSERT_EQ(symlink("../../x", (e + "/a/b/l").c_str()), 0);
    // Two drives inside E: a letter's folder and one the guest names.
    std::filesystem::create_directories(e + "/inner");
    map('F', "e/a/b");
    ASSERT_EQ(native_init(5, "F:"), 0);
    ASSERT_EQ(native_init(7, "X", e + "/inner"), 0);
    // The calls below leave changes in E itself, such as the link "mine", so the comparison at the
    // end depends on this set being left out of the snapshot.
    const std::set<std::string> drives = {e};
    age_access_times(drives);
    const Snapshot before = snapshot(drives);

    ASSERT_EQ(root(4, 0), 0);
    // Links that lead outside can still be looked up, because the link is an entry of E. The
    // refusals come when a call has to go through it.
    ASSERT_EQ(lookup(0, "outdir", 1), 0);
    ASSERT_EQ(lookup(0, "outfile", 2), 0);
    ASSERT_EQ(lookup(0, "dangling", 3), 0);
    ASSERT_EQ(lookup(0, "sub", 6), 0);
    ASSERT_EQ(lookup(0, "a", 13), 0);
    poke_text(NAME2, "fine");
    poke_text(EMPTY, "");
    poke_text(A, "a");
    // A name holding '/' gives -33 before any walk, whatever it would lead to. The plain names
    // here give -36, because the walk ends outside or at a protected folder. The number after the
    // call is the cookie slot of the folder: 0 is the root, 1 the link to outside, 6 "sub" and 13
    // "a".
    const struct {
        const char *what;
        uint32_t fn;
        int dir_c;
        const char *name;
        std::vector<uint32_t> more;
        int32_t result;
    } named_rows[] = {
        {"creat", CREATE, 0, "a/../../x", {0644, 0, C(9)}, -33},
        {"creat", CREATE, 1, "n", {0644, 0, C(9)}, -36},
        {"creat", CREATE, 0, "..", {0644, 0, C(9)}, -36},
        {"mkdir", MKDIR, 0, "../m", {0755}, -33},
        {"mkdir", MKDIR, 1, "m", {0755}, -36},
        {"remove", REMOVE, 0, "../out/secret", {}, -33},
        {"remove", REMOVE, 1, "secret", {}, -36},
        {"rmdir", RMDIR, 0, "../out/folder", {}, -33},
        {"rmdir", RMDIR, 1, "folder", {}, -36},
        {"rmdir", RMDIR, 0, "..", {}, -36},
        {"rename from", RENAME, 1, "secret", {C(0), NAME2}, -36},
        {"rename from", RENAME, 0, "../out/secret", {C(0), NAME2}, -33},
        {"rename to", RENAME, 0, "sub", {C(1), NAME2}, -36},
        {"symlink", SYMLINK, 0, "x/../../y", {NAME2}, -33},
        {"symlink", SYMLINK, 1, "y", {NAME2}, -36},
        {"truncate", FSCNTL, 0, "../out/secret", {0x4604, 0}, -33},
        {"truncate", FSCNTL, 1, "secret", {0x4604, 0}, -36},
        {"truncate", FSCNTL, 0, "outfile", {0x4604, 0}, -36},
        {"folder times", FSCNTL, 1, "", {0x4607, BUF}, -36},
        {"usage", FSCNTL, 1, "", {0xF101, BUF}, -36},
        // The drive's folder itself is no entry to make, remove or rename: its folder lies outside.
        {"creat the root", CREATE, 0, "", {0644, 0, C(9)}, -36},
        {"mkdir the root", MKDIR, 0, "", {0755}, -36},
        {"remove the root", REMOVE, 0, "", {}, -36},
        {"rmdir the root", RMDIR, 0, "", {}, -36},
        {"rmdir the root", RMDIR, 6, "..", {}, -36},
        {"rename the root", RENAME, 0, "", {C(0), NAME2}, -36},
        {"rename onto the root", RENAME, 0, "sub", {C(0), EMPTY}, -36},
        {"symlink at the root", SYMLINK, 0, "", {NAME2}, -36},
        // Nor is a drive's folder inside E, or a folder above one: no link can take its place.
        {"rename a guest-named drive's folder", RENAME, 0, "inner", {C(0), NAME2}, -36},
        {"rmdir it", RMDIR, 0, "inner", {}, -36},
        {"remove it", REMOVE, 0, "inner", {}, -36},
        {"symlink at it", SYMLINK, 0, "inner", {NAME2}, -36},
        {"rename a letter's folder", RENAME, 13, "b", {C(0), NAME2}, -36},
        {"rmdir it", RMDIR, 13, "b", {}, -36},
        {"rename the folder above it", RENAME, 0, "a", {C(0), NAME2}, -36},
        {"rmdir the folder above it", RMDIR, 0, "a", {}, -36},
        {"rename onto the folder above it", RENAME, 0, "x", {C(0), A}, -36},
    };
    for (const auto &r : named_rows) {
        SCOPED_TRACE(std::string(r.what) + " " + r.name);
        EXPECT_EQ(named(r.fn, r.dir_c, r.name, r.more), r.result);
    }
    poke_text(NAME2, "sub/../..");
    EXPECT_EQ(named(RENAME, 0, "sub", {C(0), NAME2}), -33) << "to a name holding '/'";
    // On the links to an outside folder and file.
    EXPECT_EQ(opendir(0, 1), -36);
    EXPECT_EQ(call(id + CHMOD, {C(2), 0777}), -36);
    EXPECT_EQ(call(id + CHATTR, {C(2), 0}), -36);
    EXPECT_EQ(call(id + CHMOD, {C(1), 0777}), -36);
    EXPECT_EQ(call(id + PATHCONF, {C(1), 3}), -36);
    EXPECT_EQ(call(id + DFREE, {C(1), BUF}), -36);
    for (int flags : {0 | G_RDONLY, 0 | G_RDWR, G_WRONLY | G_TRUNC})
        EXPECT_EQ(open_file(0, 2, (uint16_t)flags), -36) << flags;
    // DATIME finds its file through the cookie at offset 12 of the file record. Putting the
    // outside link's cookie there shows that this way in is guarded too.
    std::memcpy(MEMBaseDiff + FP(0) + 12, MEMBaseDiff + C(2), 12);
    EXPECT_EQ(call(id + DATIME, {FP(0), BUF, 1}), -36);
    // A dangling link out: the first open drops O_CREAT, the second keeps it; neither creates.
    EXPECT_EQ(open_file(0, 3, G_WRONLY | G_CREAT), -36);
    EXPECT_EQ(open_file(0, 3, G_WRONLY | G_CREAT), -36);
    EXPECT_EQ(open_file(0, 3, G_WRONLY | G_CREAT | G_EXCL), -85) << "the link itself exists";
    // A link the guest makes to the outside folder is made, but leads nowhere.
    poke_text(NAME2, out.c_str());
    EXPECT_EQ(named(SYMLINK, 0, "mine", {NAME2}), 0);
    ASSERT_EQ(lookup(0, "mine", 4), 0);
    EXPECT_EQ(lookup(4, "secret", 5), -36);
    EXPECT_EQ(opendir(0, 4), -36);
    EXPECT_EQ(listing(4), std::vector<std::string>{"(opendir failed)"});

    // ".." entries: one below a subfolder is the root; one below that is the drive's parent.
    auto dotdot = [&](int folder, int out_c) {
        if (opendir(1, folder) != 0) return -1;
        int32_t r;
        while ((r = readdir(1, 64, out_c)) == 0 && guest_text(BUF + 4) != "..")
            release(out_c);
        closedir(1);
        return r;
    };
    ASSERT_EQ(lookup(0, "sub", 6), 0);
    ASSERT_EQ(dotdot(6, 7), 0);
    // Reached through "..", the root lists "." and "..", which it does not when its cookie comes
    // from root().
    EXPECT_EQ(listing(7), (std::vector<std::string>{".", "..", "a", "dangling", "inner", "mine", "outdir",
                                                    "outfile", "sub", "x"}));
    // readdir hands out a cookie even for the drive's parent. The guard acts when the cookie is
    // used, so each of the calls below has to refuse it.
    ASSERT_EQ(dotdot(7, 8), 0);
    EXPECT_EQ(opendir(0, 8), -36);
    EXPECT_EQ(getxattr(8), -36);
    EXPECT_EQ(stat64(8), -36);
    EXPECT_EQ(lookup(8, "out", 9), -36);
    EXPECT_EQ(creat(8, "n", 9), -36);
    // Below a/b/l -> ../../x: l/.. is lexically a/b but really the root, l/../.. the drive's parent.
    ASSERT_EQ(lookup(0, "a", 10), 0);
    ASSERT_EQ(lookup(10, "b", 11), 0);
    ASSERT_EQ(lookup(11, "l", 12), 0);
    // The folder is opened through the link, so the content listed is that of x.
    EXPECT_EQ(listing(12), (std::vector<std::string>{".", "..", "inx"}));
    ASSERT_EQ(dotdot(12, 7), 0);
    EXPECT_EQ(getxattr(7), 0);
    // The inode settles which folder ".." reached: x's real parent, the root, and not a/b, which
    // cutting the last part off the path would give.
    EXPECT_EQ(xattr_ino(), (uint32_t)ino_of(e));
    ASSERT_EQ(dotdot(7, 8), 0);
    EXPECT_EQ(opendir(0, 8), -36);
    EXPECT_EQ(getxattr(8), -36);

    // Inside the inner drives all works, from either side; they stay inside.
    EXPECT_TRUE(std::filesystem::is_directory(e + "/inner"));
    EXPECT_TRUE(std::filesystem::is_directory(e + "/a/b"));
    ASSERT_EQ(lookup(0, "inner", 1), 0);
    // Just the drive's folder is protected as an entry. Files in it can be made and renamed from
    // E, and the new name is then seen and removed through drive 7.
    EXPECT_EQ(creat(1, "made", 2), 0);
    poke_text(NAME2, "fine");
    EXPECT_EQ(named(RENAME, 1, "made", {C(1), NAME2}), 0);
    ASSERT_EQ(root(7, 3), 0);
    EXPECT_EQ(lookup(3, "fine", 2), 0);
    EXPECT_EQ(named(REMOVE, 3, "fine"), 0);
    // "a" cannot be renamed or removed because a drive's folder lies below it, but it can still
    // gain and lose other entries.
    EXPECT_EQ(named(MKDIR, 13, "b2", {0755}), 0);
    EXPECT_EQ(named(RMDIR, 13, "b2"), 0);
    ASSERT_EQ(root(5, 4), 0);
    EXPECT_EQ(lookup(4, "l", 2), 0);
    // At the root of F ".." gives -200 and no cookie for "a", although on the host that folder
    // belongs to E.
    EXPECT_EQ(lookup(4, "..", 2), -200);
    EXPECT_EQ(lookup(3, "secret", 2), -33);

    EXPECT_FALSE(std::filesystem::exists(out + "/new"));
    EXPECT_EQ(snapshot(drives), before);
    expect_nothing_outside_reported();
}

} // namespace
