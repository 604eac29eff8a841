/*
 * Checks the translation between host file names and the 8.3 names a DOS program sees, working up
 * from single names through patterns and aliases to folders and whole paths. The folder tests
 * build real files in a temporary directory, because aliases depend on which other names are
 * present. They then require a listing, a lookup of one name and a path conversion to agree on the
 * same alias. The tests also cover reuse of folder names between lookups, and the packing of times
 * into DOS words.
 */
#include "platform/dos_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/temp_dir.h"

namespace taviq::pc {
namespace {

using test::TempDir;

TEST(DosNames, WhatDosTakesAsItStands) {
  for (const char* ok :
       {"A", "PIC.GIF", "pic.gif", "Photo.Gif", "12345678.123", "A~1.B", "$$$.$$$", "X.Y"})
    EXPECT_TRUE(is_valid_83(ok)) << ok;
  // Device names are refused with an extension as well, so nul.gif fails although its shape fits
  // 8.3. A trailing dot also fails here, while normalize_component turns the same "a." into A.
  for (const char* bad : {"", ".gif", "123456789.GIF", "A.GIFF", "A.B.C", "A B.GIF", "A+B", "a.",
                          "CON", "nul.gif", "lpt1.txt", "\xC3\xA9t\xC3\xA9.gif", ".hidden"})
    EXPECT_FALSE(is_valid_83(bad)) << bad;
}

TEST(DosNames, ComponentsAreUpperCasedAndCutAsDosCutsThem) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto c : {Case{"pic.gif", "PIC.GIF"}, Case{"verylongname.jpeg", "VERYLONG.JPE"},
                 Case{"a.", "A"}, Case{"..", ".."}, Case{".", "."}, Case{"a.b.c", ""},
                 Case{"*.gif", ""}, Case{"a b", ""}, Case{".gif", ""}, Case{"", ""}})
    EXPECT_EQ(normalize_component(c.in), c.out) << c.in;
  // The form is always 11 characters without a dot: the base padded to 8 and the extension to 3.
  // README therefore gets two blanks for its base and three for its extension.
  EXPECT_EQ(fcb_form("PIC.GIF"), "PIC     GIF");
  EXPECT_EQ(fcb_form("README"), "README     ");
  // The extension plays no part in recognising a device, but the base must match whole, so CONX is
  // an ordinary name.
  EXPECT_EQ(device_for("CON.GIF"), DosDevice::Con);
  EXPECT_EQ(device_for("PRN"), DosDevice::Nul);
  EXPECT_EQ(device_for("CONX"), DosDevice::None);
}

TEST(DosNames, PatternsAsDosMatchesThem) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  for (auto c :
       {Case{"*.gif", "PIC.GIF", true}, Case{"*.gif", "PIC.PCX", false},
        Case{"*.*", "README", true}, Case{"*", "README", true},
        Case{"*", "PIC.GIF", false},  // no dot: no extension
        Case{"a??", "A", true}, Case{"a??", "ABC", true}, Case{"a??", "ABCD", false},
        Case{"pic*x.gif", "PICTURE.GIF", true},  // after '*' the rest of the name is ignored
        Case{"frame??.pic", "FRAME01.PIC", true}, Case{"frame??.pic", "FRAME1.PIC", true},
        Case{"frame??.pic", "FRAME123.PIC", false}, Case{"*.g*", "X.GIF", true},
        Case{"verylongname*.gif", "VERYLONG.GIF", true}, Case{"?.*", "AB.C", false}}) {
    std::string p = fcb_pattern(c.pattern);
    ASSERT_EQ(p.size(), 11u) << c.pattern;
    EXPECT_EQ(fcb_match(p, fcb_form(c.name)), c.match) << c.pattern << " " << c.name;
  }
  EXPECT_EQ(fcb_pattern(""), "");
  EXPECT_EQ(fcb_pattern("a.b.c"), "");
  EXPECT_EQ(fcb_pattern("a|b"), "");
}

TEST(DosNames, AliasesForNamesDosCannotHold) {
  // Blanks and all dots but the one before the extension are dropped, then the base is cut to
  // leave room for the number. With 12, "~12" takes three of the eight places, which leaves LONGE.
  EXPECT_EQ(make_alias("verylongname.jpeg", 1), "VERYLO~1.JPE");
  EXPECT_EQ(make_alias("My Picture.gif", 2), "MYPICT~2.GIF");
  EXPECT_EQ(make_alias(".bashrc", 1), "BASHRC~1");
  EXPECT_EQ(make_alias("a.b.c.gif", 1), "ABC~1.GIF");
  EXPECT_EQ(make_alias("\xC3\xA9\xC3\xA9.gif", 1), "_~1.GIF");
  EXPECT_EQ(make_alias("longername.gif", 12), "LONGE~12.GIF");
}

TEST(DosNames, ListingKeepsRealNamesAndGivesStableUniqueAliases) {
  TempDir dir;
  // The pairs that differ only in case need a host file system that tells case apart; elsewhere
  // they would be one file.
  for (const char* name :
       {"pic.gif", "PIC.GIF", "verylongname1.gif", "verylongname2.gif", "VERYLO~1.GIF",
        "With Blank.pcx", ".hidden", "con.gif", "Mix.gif", "mix.gif", "Odd.pcx", "oDD.pcx"})
    dir.write(name, "x");
  dir.make_dir("Sub Dir");
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);

  std::vector<HostEntry> entries;
  ASSERT_TRUE(list_host_directory(dir.path(), entries));
  // A host name that was not listed gives a marker that no DOS name can equal, so an entry left
  // out differs from one with a wrong alias.
  auto dos_name = [&](const std::string& host) {
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.host_name == host; });
    return it == entries.end() ? std::string("<none>") : it->dos_name;
  };
  // Of names that differ in case: upper case, then lower case, then host order.
  EXPECT_EQ(dos_name("PIC.GIF"), "PIC.GIF");
  EXPECT_EQ(dos_name("pic.gif"), "PIC~1.GIF");
  EXPECT_EQ(dos_name("mix.gif"), "MIX.GIF");
  EXPECT_EQ(dos_name("Mix.gif"), "MIX~1.GIF");
  EXPECT_EQ(dos_name("Odd.pcx"), "ODD.PCX");
  EXPECT_EQ(dos_name("oDD.pcx"), "ODD~1.PCX");
  EXPECT_EQ(dos_name("VERYLO~1.GIF"), "VERYLO~1.GIF");  // a real name wins over an alias
  // VERYLO~1.GIF belongs to a real file, so numbering goes on to 2 and 3 for the two long names.
  EXPECT_EQ(dos_name("verylongname1.gif"), "VERYLO~2.GIF");
  EXPECT_EQ(dos_name("verylongname2.gif"), "VERYLO~3.GIF");
  EXPECT_EQ(dos_name("With Blank.pcx"), "WITHBL~1.PCX");
  EXPECT_EQ(dos_name(".hidden"), "HIDDEN~1");
  // The name fits 8.3 but would reach the console device, so it gets an alias.
  EXPECT_EQ(dos_name("con.gif"), "CON~1.GIF");
  EXPECT_EQ(dos_name("Sub Dir"), "SUBDIR~1");
  EXPECT_EQ(dos_name("pipe"), "<none>");
  EXPECT_EQ(dos_name("dangling"), "<none>");
  for (auto& e : entries) {
    if (e.host_name == ".hidden") {
      EXPECT_EQ(e.attributes, kAttrArchive | kAttrHidden);
    }
    if (e.host_name == "Sub Dir") {
      EXPECT_EQ(e.attributes, kAttrDirectory);
    }
  }

  // Finding one name, with or without reading the directory, gives the listing's entry.
  for (const HostEntry& e : entries) {
    SCOPED_TRACE(e.host_name);
    std::optional<HostEntry> found = find_entry(dir.path(), e.dos_name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->host_name, e.host_name);
    EXPECT_EQ(found->dos_name, e.dos_name);
    EXPECT_EQ(found->attributes, e.attributes);
    EXPECT_EQ(found->size, e.size);
  }
  EXPECT_FALSE(find_entry(dir.path(), "PIPE"));
  EXPECT_FALSE(find_entry(dir.path(), "MISSING.GIF"));

  std::vector<HostEntry> again;
  list_host_directory(dir.path(), again);
  // Comparing by position demands the same order as well as the same aliases from the second
  // listing.
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].dos_name, again[i].dos_name);
  EXPECT_FALSE(list_host_directory(dir.file("missing"), again));
}

// Names found by reading a folder that has not changed for a while are kept; any
// change to its entries is seen at once.
TEST(DosNames, KeptFolderNamesFollowTheFolder) {
  TempDir dir;
  dir.write("Long Name.gif", "x");
  dir.write("Mixed.GIF", "xy");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the folder has settled
  for (int pass = 0; pass < 2; ++pass) {                         // read, then kept
    std::optional<HostEntry> found = find_entry(dir.path(), "LONGNA~1.GIF");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->host_name, "Long Name.gif");
    found = find_entry(dir.path(), "MIXED.GIF");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, 2u);
    EXPECT_FALSE(find_entry(dir.path(), "OTHERN~1.GIF"));
  }
  // A file that grows keeps its name and shows its new size.
  dir.write("Mixed.GIF", "xyz");
  // Growing a file in place leaves the folder's modification time alone, so a size kept along with
  // the names would still say 2.
  EXPECT_EQ(find_entry(dir.path(), "MIXED.GIF")->size, 3u);
  ASSERT_EQ(::rename(dir.file("Long Name.gif").c_str(), dir.file("Other Name.gif").c_str()), 0);
  EXPECT_FALSE(find_entry(dir.path(), "LONGNA~1.GIF"));
  EXPECT_EQ(find_entry(dir.path(), "OTHERN~1.GIF")->host_name, "Other Name.gif");
  // Even a folder whose time is set back after a change is read afresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // This lookup comes after the wait so that the names can be kept again; without it the change
  // below would have no kept names to outdate.
  EXPECT_TRUE(find_entry(dir.path(), "OTHERN~1.GIF"));
  struct stat st;
  // The times must be taken before the folder changes, as they are put back afterwards.
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  ASSERT_EQ(::unlink(dir.file("Other Name.gif").c_str()), 0);
  dir.write("New Name.gif", "x");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // This restores the access and modification times, but the system moves the status change time
  // to now. A check of the modification time alone would miss the change.
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_FALSE(find_entry(dir.path(), "OTHERN~1.GIF"));
  EXPECT_EQ(find_entry(dir.path(), "NEWNAM~1.GIF")->host_name, "New Name.gif");
}

TEST(DosNames, DosPathsOnTheHost) {
  TempDir dir;
  dir.write("Long Folder/inner/picture-one.gif", "x");
  DosPathParts parts;
  // Folders are resolved from their aliases to host names, while the last part is handed back
  // untouched, so it may be a pattern or name nothing that exists.
  EXPECT_EQ(split_dos_path("C:LONGFO~1\\INNER\\*.GIF", dir.path(), parts), 0);
  EXPECT_EQ(parts.host_dir, dir.file("Long Folder/inner"));
  EXPECT_EQ(parts.last, "*.GIF");
  EXPECT_EQ(split_dos_path("longfo~1/inner/../inner/./x", dir.path(), parts), 0);
  EXPECT_EQ(parts.host_dir, dir.file("Long Folder/inner"));
  EXPECT_EQ(split_dos_path("\\", dir.path(), parts), 0);
  EXPECT_EQ(parts.host_dir, "/");
  // A path that starts at the root ignores the current folder, so /nowhere need not exist.
  EXPECT_EQ(split_dos_path("c:\\tmp\\x", "/nowhere", parts), 0);
  EXPECT_EQ(parts.host_dir, "/tmp");
  // The four refusals are a drive other than C, a folder that does not exist, an empty part
  // between two separators, and a step above the root.
  EXPECT_EQ(split_dos_path("D:X", dir.path(), parts), kErrPathNotFound);
  EXPECT_EQ(split_dos_path("NOPE\\X", dir.path(), parts), kErrPathNotFound);
  EXPECT_EQ(split_dos_path("LONGFO~1\\\\X", dir.path(), parts), kErrPathNotFound);
  EXPECT_EQ(split_dos_path("\\..\\X", dir.path(), parts), kErrPathNotFound);

  EXPECT_EQ(dos_path_for_host("Long Folder/inner/picture-one.gif", dir.path()),
            "LONGFO~1\\INNER\\PICTUR~1.GIF");
  // The temporary folder's own DOS path varies, so it is computed. Cutting two characters and
  // putting "C:" back also proves that the result starts with that drive.
  EXPECT_EQ(dos_path_for_host(dir.file("Long Folder"), "/"),
            "C:" + dos_path_for_host(dir.path(), "/").substr(2) + "\\LONGFO~1");
  // The ".." stays in the result instead of being folded away with the folder before it.
  EXPECT_EQ(dos_path_for_host("Long Folder/../Long Folder", dir.path()), "LONGFO~1\\..\\LONGFO~1");
  EXPECT_EQ(dos_path_for_host("Long Folder/none.gif", dir.path()), "");
  EXPECT_EQ(dos_path_for_host("/", dir.path()), "C:\\");
}

TEST(DosNames, DatesAndTimesInDosForm) {
  // Both start at 1 so that the zero time expected below must really have been written.
  uint16_t time = 1, date = 1;
  dos_date_time(0, time, date);  // 1970: before DOS's first day
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  struct tm tm = {};
  tm.tm_year = 88;
  tm.tm_mon = 8;
  tm.tm_mday = 29;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  // The date packs years since 1980, month and day, so 1988 gives 8 and tm_mon 8 is September, the
  // 9th month. Seconds are stored in twos, which turns 31 into 15. mktime reads the fields as
  // local time, so the conversion back has to be local too.
  dos_date_time(mktime(&tm), time, date);
  EXPECT_EQ(date, (8 << 9) | (9 << 5) | 29);
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
}

}  // namespace
}  // namespace taviq::pc
