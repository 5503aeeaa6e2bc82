#include "platform/utility/utility.h"

#include "test_utility_temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>

namespace fs = std::filesystem;

TEST(UtilityFiles, RenameRefusesAnExistingTargetAndKeepsBothFiles) {
    Temp_Dir dir;
    std::string from = dir.Write("a.txt", "new");
    std::string to = dir.Write("b.txt", "old");
    EXPECT_EQ(RenameFile(from.c_str(), to.c_str()), UTIL_ERR_EXISTS);
    EXPECT_EQ(Read_All(from), "new");
    EXPECT_EQ(Read_All(to), "old");

    std::string free_name = dir / "c.txt";
    ASSERT_EQ(RenameFile(from.c_str(), free_name.c_str()), UTIL_SUCCESS);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Read_All(free_name), "new");

    EXPECT_EQ(RenameFile((dir / "missing").c_str(), (dir / "d").c_str()), UTIL_ERR_NOT_FOUND);
}

TEST(UtilityFiles, SizeExistsAndDelete) {
    Temp_Dir dir;
    std::string file = dir.Write("f.bin", std::string(1234, 'x'));
    long size = -1;
    EXPECT_EQ(CVI_GetFileSize(file.c_str(), &size), UTIL_SUCCESS);
    EXPECT_EQ(size, 1234);
    size = -1;
    EXPECT_EQ(FileExists(file.c_str(), &size), 1);
    EXPECT_EQ(size, 1234);

    EXPECT_EQ(CVI_GetFileSize(dir.path().c_str(), &size), UTIL_ERR_IS_FOLDER);
    EXPECT_EQ(CVI_DeleteFile(file.c_str()), UTIL_SUCCESS);
    EXPECT_EQ(FileExists(file.c_str(), nullptr), 0);
    EXPECT_EQ(CVI_GetFileSize(file.c_str(), &size), UTIL_ERR_NOT_FOUND);
    EXPECT_EQ(CVI_DeleteFile(file.c_str()), UTIL_ERR_NOT_FOUND);
    // A path through a regular file is "not there", not an error.
    std::string plain = dir.Write("plain", "");
    EXPECT_EQ(FileExists((plain + "/x").c_str(), nullptr), 0);
    EXPECT_LT(FileExists(nullptr, nullptr), 0);
    EXPECT_LT(FileExists("", nullptr), 0);
}

TEST(UtilityFiles, WriteAtomicallyReplacesTheTargetAndKeepsItsMode) {
    Temp_Dir dir;
    std::string target = dir.Write("settings.cfg", "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::string bytes("new\0content\xB0", 12);
    ASSERT_EQ(Write_File_Atomically(target, bytes), UTIL_SUCCESS);
    EXPECT_EQ(Read_All(target), bytes);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(UtilityFiles, WriteAtomicallyFailsCleanly) {
    Temp_Dir dir;
    // The folder does not exist: no temporary file can be made.
    EXPECT_EQ(Write_File_Atomically(dir / "missing/settings.cfg", "x"), UTIL_ERR_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // The target is a folder with content: the rename fails after the data
    // was written; the folder is untouched and the temporary file removed.
    fs::create_directory(dir / "target");
    dir.Write("target/inside", "keep");
    EXPECT_LT(Write_File_Atomically(dir / "target", "x"), 0);
    EXPECT_EQ(Read_All(dir / "target/inside"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_EQ(Write_File_Atomically("", "x"), UTIL_ERR_BAD_ARGUMENT);
}

TEST(UtilityFiles, SplitPathAndGetDir) {
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    } cases[] = {
        {"/home/u/log.txt", "/home/u/", "log.txt"},
        {"log.txt", "", "log.txt"},
        {"/log.txt", "/", "log.txt"},
        {"a/b/", "a/b/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string drive = "x", dir, file;
        ASSERT_EQ(SplitPath(c.path, &drive, &dir, &file), UTIL_SUCCESS) << c.path;
        EXPECT_EQ(drive, "") << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
    std::string cwd;
    ASSERT_EQ(GetDir(&cwd), UTIL_SUCCESS);
    EXPECT_EQ(fs::path(cwd), fs::current_path());
}

TEST(UtilityRounding, HalvesAwayFromZeroAndNoUndefinedConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int out;
    } cases[] = {
        {0.0, 0},        {0.49999, 0},          {0.5, 1},          {1.5, 2},
        {2.5, 3},        {-0.5, -1},            {-1.5, -2},        {-2.4, -2},
        {1e300, INT_MAX}, {-1e300, INT_MIN},    {inf, INT_MAX},    {-inf, INT_MIN},
        {2147483646.6, INT_MAX}, {-2147483648.4, INT_MIN}, {2147483647.5, INT_MAX},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundRealToNearestInteger(c.in), c.out) << c.in;
}

TEST(UtilityPaths, ResourcePathMapsWindowsNamesIntoTheResourceFolder) {
    Set_Resource_Dir("/opt/zam/res/");
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {".\\Images\\Deck_Pause_Active.bmp", "/opt/zam/res/Images/Deck_Pause_Active.bmp"},
        {"Zanth_ALDL_Monitor_Help.txt", "/opt/zam/res/Zanth_ALDL_Monitor_Help.txt"},
        {"./Images/a.bmp", "/opt/zam/res/Images/a.bmp"},
        {"Images\\a b.bmp", "/opt/zam/res/Images/a b.bmp"},
        {"/abs/file.txt", "/abs/file.txt"},
        {"\\abs\\file.txt", "/abs/file.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(Resource_Path(c.name), c.path) << c.name;

    Set_Resource_Dir("");
    EXPECT_EQ(Resource_Dir(), Program_Dir() + "/resources");
    EXPECT_EQ(Resource_Path("x.txt"), Program_Dir() + "/resources/x.txt");
}

TEST(UtilityPaths, ProgramDirIsTheTestsFolder) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Program_Dir(), fs::path(std::string(buf, static_cast<size_t>(n))).parent_path().string());
}

TEST(UtilityTime, TimerIsMonotonicAndDelaySleeps) {
    double t0 = Timer();
    EXPECT_GE(t0, 0.0);
    Delay(0.05);
    double t1 = Timer();
    EXPECT_GE(t1 - t0, 0.049);
    Delay(-1.0);
    Delay(std::nan(""));
    EXPECT_GE(Timer(), t1);
}

TEST(UtilityErrors, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    for (int s = UTIL_ERR_MODULE_UNLOAD; s <= UTIL_SUCCESS; ++s) texts.insert(Utility_Error_Text(s));
    EXPECT_EQ(texts.size(), static_cast<size_t>(1 - UTIL_ERR_MODULE_UNLOAD));
    EXPECT_EQ(texts.count(Utility_Error_Text(-1000)), 0u);
}
