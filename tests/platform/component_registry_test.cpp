/*
 * Builds one folder and one module file for each mix of owner and mode, then asks LoadableModule
 * about the file by its own path and again through a symbolic link. The table says whether each
 * mix may be loaded, and a refusal must name the file in its reason. Giving things away to nobody
 * takes root, so the test is skipped for other users.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/component_registry.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using platform::component_registry::LoadableModule;

// A module file is loaded only when no user but root (or this user) can change it or swap it: the
// file and every folder above it.
TEST(ComponentRegistry, OnlyModulesNoOtherUserCanChangeAreLoadable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: modules and folders of nobody's, which only root can make: "
                        "run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir dir;
    // Every case lies below this folder, so it gets a fixed mode that only its owner can write.
    // The answers then depend on the case's own folder and file.
    fs::permissions(dir.path(), fs::perms(0755));
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderOfNobody;
        mode_t fileMode;
        bool fileOfNobody;
        bool loadable;
    } cases[] = {
        {"root's file in root's folder", 0755, false, 0755, false, true},
        {"root's file in a sticky shared folder", 01777, false, 0755, false, true},
        {"a file of nobody's", 0755, false, 0755, true, false},
        {"a file others may write", 0755, false, 0777, false, false},
        {"root's file in a folder all may write", 0777, false, 0755, false, false},
        {"root's file in a folder of nobody's", 0755, true, 0755, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("f" + std::to_string(++n));
        fs::create_directory(folder);
        const fs::path module = folder / "libx.so";
        testenv::WriteFileBytes(module, "x");
        // chmod sets the mode exactly, whereas a mode given at creation is narrowed by the umask,
        // which would usually turn 0777 into 0755.
        ASSERT_EQ(::chmod(module.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.fileOfNobody) {
            ASSERT_EQ(::chown(module.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        if (c.folderOfNobody) {
            ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        std::string why;
        auto found = LoadableModule(module, &why);
        EXPECT_EQ(found.has_value(), c.loadable) << why;
        if (!c.loadable) {
            EXPECT_NE(why.find(module.string()), std::string::npos) << why;
        }
        // Reached through a link, the file is judged (and loaded) where it lies.
        fs::create_symlink(module, dir / ("link" + std::to_string(n)));
        auto linked = LoadableModule(dir / ("link" + std::to_string(n)));
        EXPECT_EQ(linked.has_value(), c.loadable);
        if (linked) {
            // The answer is the real path, so link1 yields f1/libx.so.
            EXPECT_EQ(*linked, module);
        }
    }
}
