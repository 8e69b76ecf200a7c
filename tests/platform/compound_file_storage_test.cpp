// Storage operations, their status codes, names, streams, and the transacted root's commit and revert.
#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/compound_file.h"
#include "platform/compound_file_name.h"
#include "platform/exceptions.h"
#include "platform/replace_file.h"
#include "tests/support/test_env.h"

using namespace platform;

namespace {

constexpr std::uint32_t kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t kLook = STGM_READ | STGM_SHARE_DENY_NONE; // a root beside a writer

std::shared_ptr<CompoundStorage> Temporary()
{
    std::shared_ptr<CompoundStorage> root;
    EXPECT_EQ(CreateTemporaryCompoundFile(&root), S_OK);
    return root;
}

void PutStream(CompoundStorage& storage, const std::string& name, const std::string& bytes)
{
    std::shared_ptr<CompoundStream> s;
    ASSERT_EQ(storage.CreateStream(name, kRW | STGM_CREATE, &s), S_OK) << name;
    s->Write(bytes.data(), bytes.size());
}

// The stream's bytes, or "<status name>" when it cannot be opened.
std::string GetStream(CompoundStorage& storage, const std::string& name)
{
    std::shared_ptr<CompoundStream> s;
    StorageStatus status = storage.OpenStream(name, kRead, &s);
    if (StorageFailed(status))
        return std::string("<") + StorageStatusName(status) + ">";
    std::string bytes(s->GetLength(), '\0');
    s->Read(bytes.data(), bytes.size());
    return bytes;
}

std::vector<std::string> Names(CompoundStorage& storage)
{
    std::vector<ElementStat> elements;
    EXPECT_EQ(storage.EnumElements(&elements), S_OK);
    std::vector<std::string> names;
    for (const auto& e : elements)
        names.push_back(e.name);
    return names;
}

} // namespace

TEST(CompoundFileNames, ValidityAndOrder)
{
    EXPECT_TRUE(IsValidElementName(std::string(31, 'a')));
    EXPECT_FALSE(IsValidElementName(std::string(32, 'a')));
    EXPECT_TRUE(IsValidElementName("\x05SummaryInformation"));
    EXPECT_TRUE(
        IsValidElementName(std::string(15, 'a') + "\xC3\xA4" + std::string(15, 'b'))); // 31 characters
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a!b"})
        EXPECT_FALSE(IsValidElementName(bad)) << bad;

    auto cmp = [](const char* a, const char* b) {
        return CompareElementNames(ElementNameToUtf16(a), ElementNameToUtf16(b));
    };
    EXPECT_LT(cmp("zz", "AAA"), 0); // shorter first
    EXPECT_EQ(cmp("Contents", "CONTENTS"), 0);
    EXPECT_EQ(cmp("\xC3\xA4rger", "\xC3\x84RGER"), 0); // ä and Ä
    EXPECT_LT(cmp("abc", "ABD"), 0);
    EXPECT_EQ(ElementNameFromUtf16(ElementNameToUtf16("\x05Sum\xE2\x82\xAC")), "\x05Sum\xE2\x82\xAC");
}

TEST(CompoundFileNames, ClassIdText)
{
    auto id = ClassId::FromString("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->data1, 0xF29F85E0u);
    EXPECT_EQ(id->ToBytes()[0], 0xE0); // stored little-endian
    EXPECT_EQ(ClassId::FromBytes(id->ToBytes().data()), *id);
    EXPECT_EQ(ClassId::FromString("f29f85e0-4ff9-1068-ab91-08002b27b3d9"), id);
    EXPECT_FALSE(ClassId::FromString("{F29F85E0-4FF9-1068-AB91-08002B27B3D}"));
    EXPECT_FALSE(ClassId::FromString("{F29F85E0-4FF9-1068-AB91-08002B27B3DX}"));
}

TEST(CompoundFileStorage, CreateOpenAndTheirStatusCodes)
{
    auto root = Temporary();
    std::shared_ptr<CompoundStorage> sub, other;
    std::shared_ptr<CompoundStream> stream, again;

    ASSERT_EQ(root->CreateStorage("0", kRW | STGM_TRANSACTED, &sub), S_OK);
    // An element that is open: access denied, whether created over, opened, destroyed or renamed.
    EXPECT_EQ(root->CreateStorage("0", kRW | STGM_TRANSACTED, &other), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStorage("0", kRW | STGM_CREATE, &other), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStorage("0", kRW, &other), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement("0"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement("0", "1"), STG_E_ACCESSDENIED);
    sub.reset();
    // Closed again: it exists.
    EXPECT_EQ(root->CreateStorage("0", kRW | STGM_TRANSACTED, &other), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->OpenStorage("0", kRW, &other), S_OK);
    other.reset();

    ASSERT_EQ(root->CreateStream("Contents", kRW, &stream), S_OK);
    EXPECT_EQ(root->OpenStream("CONTENTS", kRW, &again), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStream("contents", kRW, &again), STG_E_ACCESSDENIED);
    stream.reset();
    EXPECT_EQ(root->CreateStream("contents", kRW, &again), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->OpenStream("contents", kRW, &again), S_OK);
    again.reset();

    // Missing elements, and elements of the other kind.
    EXPECT_EQ(root->OpenStream("Missing", kRead, &stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage("Contents", kRead, &sub), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStream("0", kRead, &stream), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement("Missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement("Missing", "x"), STG_E_FILENOTFOUND);

    // Names.
    EXPECT_EQ(root->CreateStream(std::string(32, 'n'), kRW, &stream), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStorage("a/b", kRW, &sub), STG_E_INVALIDNAME);
    EXPECT_EQ(root->OpenStream("", kRead, &stream), STG_E_INVALIDNAME);
    EXPECT_EQ(root->RenameElement("Contents", "a!b"), STG_E_INVALIDNAME);
    EXPECT_EQ(root->CreateStream("x", 3, &stream), STG_E_INVALIDFLAG);

    // STGM_CREATE replaces an element that is not open, of either kind.
    PutStream(*root, "Contents", "new");
    ASSERT_EQ(root->CreateStream("0", kRW | STGM_CREATE, &stream), S_OK);
    stream.reset();
    EXPECT_EQ(root->OpenStorage("0", kRead, &sub), STG_E_FILENOTFOUND);
    EXPECT_EQ(GetStream(*root, "Contents"), "new");
}

TEST(CompoundFileStorage, NumberedStoragesSkipExistingAndOpenNames)
{
    // The naming loop of measurement storages: the next free lowercase hexadecimal name.
    auto root = Temporary();
    std::vector<std::shared_ptr<CompoundStorage>> keep;
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        std::shared_ptr<CompoundStorage> s;
        ASSERT_EQ(root->CreateStorage(name, kRW | STGM_TRANSACTED, &s), S_OK);
        if (name[0] % 2)
            keep.push_back(s); // some stay open
    }
    std::string name;
    std::shared_ptr<CompoundStorage> created;
    StorageStatus status;
    int n = 0;
    do {
        char text[16];
        std::snprintf(text, sizeof text, "%x", n++);
        name = text;
        status = root->CreateStorage(name, kRW | STGM_TRANSACTED, &created);
    } while (status == STG_E_FILEALREADYEXISTS || status == STG_E_ACCESSDENIED);
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(name, "a");
}

TEST(CompoundFileStorage, TheKeptNumberingFollowsEveryChangeAndALoad)
{
    testenv::TempDir dir;
    const std::string path = (dir / "n.cfb").string();
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    auto next = [&root] {
        std::shared_ptr<CompoundStorage> s;
        std::string name;
        EXPECT_EQ(root->CreateNumberedStorage(kRW | STGM_TRANSACTED, &s, &name), S_OK);
        return name;
    };
    EXPECT_EQ(next(), "0");
    EXPECT_EQ(next(), "1");
    PutStream(*root, "2", "taken by a stream"); // names taken beside the numbering
    std::shared_ptr<CompoundStorage> other;
    ASSERT_EQ(root->CreateStorage("3", kRW, &other), S_OK);
    other.reset();
    EXPECT_EQ(next(), "4");
    EXPECT_EQ(root->RenameElement("1", "one"), S_OK); // a number given up by a rename
    EXPECT_EQ(root->RenameElement("one", "6"), S_OK); // and one taken by it
    EXPECT_EQ(next(), "1");
    EXPECT_EQ(next(), "5");
    EXPECT_EQ(next(), "7");
    EXPECT_EQ(root->DestroyElement("3"), S_OK);
    EXPECT_EQ(root->DestroyElement("0"), S_OK);
    EXPECT_EQ(next(), "0");
    EXPECT_EQ(next(), "3");
    EXPECT_EQ(next(), "8");
    ASSERT_EQ(root->Commit(), S_OK);
    // A revert gives back what was made since the commit.
    EXPECT_EQ(next(), "9");
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(next(), "9");
    EXPECT_EQ(next(), "a");
    root.reset();

    // A file opened again: the numbers its elements hold, gaps first.
    {
        std::shared_ptr<CompoundStorage> writer;
        ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &writer), S_OK);
        ASSERT_EQ(writer->DestroyElement("5"), S_OK);
        ASSERT_EQ(writer->Commit(), S_OK);
    }
    ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    EXPECT_EQ(next(), "5");
    EXPECT_EQ(next(), "9");
}

TEST(CompoundFileStorage, DestroyRenameAndEnumerate)
{
    auto root = Temporary();
    PutStream(*root, "bb", "1");
    PutStream(*root, "A", "2");
    PutStream(*root, "ccc", "3");
    std::shared_ptr<CompoundStorage> sub;
    ASSERT_EQ(root->CreateStorage("Dd", kRW, &sub), S_OK);
    PutStream(*sub, "inside", "4");
    sub.reset();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "bb", "Dd", "ccc"}));

    EXPECT_EQ(root->RenameElement("bb", "ccc"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->RenameElement("bb", "BB"), S_OK); // a change of case is allowed
    EXPECT_EQ(root->RenameElement("BB", "zzzz"), S_OK);
    EXPECT_EQ(GetStream(*root, "ZZZZ"), "1");
    EXPECT_EQ(root->DestroyElement("dd"), S_OK); // with everything inside
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "ccc", "zzzz"}));

    std::vector<ElementStat> elements;
    ASSERT_EQ(root->EnumElements(&elements), S_OK);
    EXPECT_EQ(elements[0].type, STGTY_STREAM);
    EXPECT_EQ(elements[0].size, 1u);
}

TEST(CompoundFileStorage, ReadOnlyRefusesChanges)
{
    testenv::TempDir dir;
    auto path = (dir / "ro.cfb").string();
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        PutStream(*root, "Contents", "abc");
        ASSERT_EQ(root->Commit(), S_OK);
    }
    std::shared_ptr<CompoundStorage> root, sub;
    ASSERT_EQ(OpenCompoundFile(path, STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, &root), S_OK);
    std::shared_ptr<CompoundStream> s;
    EXPECT_EQ(root->CreateStream("x", kRW, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->CreateStorage("x", kRW, &sub), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream("Contents", kRW, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement("Contents"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(ClassId{1}), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->Commit(), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->OpenStream("Contents", kRead, &s), S_OK);
    try {
        s->Write("x", 1);
        ADD_FAILURE() << "write on a read-only stream";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::accessDenied);
        EXPECT_EQ(e.m_lOsError, STG_E_ACCESSDENIED);
    }
    // A file that cannot be written cannot be opened for writing; read-only still works.
    ::chmod(path.c_str(), 0444);
    if (::access(path.c_str(), W_OK) != 0) { // not when running as root
        std::shared_ptr<CompoundStorage> rw;
        EXPECT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &rw), STG_E_ACCESSDENIED);
    }
}

TEST(CompoundFileStream, SeekWriteAndLength)
{
    auto root = Temporary();
    std::shared_ptr<CompoundStream> s;
    ASSERT_EQ(root->CreateStream("s", kRW, &s), S_OK);
    s->Write("abc", 3);
    s->Seek(6);
    EXPECT_EQ(s->GetLength(), 3u); // seeking alone does not grow the stream
    s->Write("z", 1);
    EXPECT_EQ(s->GetLength(), 7u);
    s->Seek(1);
    s->Write("XYZW", 4); // over the end of the old bytes and past it
    char buffer[16] = {};
    s->Seek(0);
    EXPECT_EQ(s->Read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), std::string("aXYZW\0z", 7));
    EXPECT_EQ(s->Read(buffer, sizeof buffer), 0u); // at the end
    s->SetLength(2);
    EXPECT_EQ(s->GetPosition(), 2u);
    s->SetLength(5000); // grows with zeros, across the mini-stream limit
    ElementStat st;
    ASSERT_EQ(s->Stat(&st), S_OK);
    EXPECT_EQ(st.size, 5000u);
    EXPECT_EQ(st.name, "s");

    // Large streams: shrinking and growing again leaves zeros behind the cut, across memory blocks.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251 + 1);
    s->Seek(0);
    s->Write(big.data(), big.size());
    s->SetLength(1500000);
    s->SetLength(2 << 20);
    std::string back(2 << 20, 'x');
    s->Seek(0);
    ASSERT_EQ(s->Read(back.data(), back.size()), back.size());
    EXPECT_TRUE(back.compare(0, 1500000, big, 0, 1500000) == 0);
    EXPECT_EQ(back.find_first_not_of('\0', 1500000), std::string::npos);

    // Cut again and written past the end: the gap reads as zeros, not as the bytes cut off, in the
    // first megabyte and past it.
    for (std::uint64_t cut : {std::uint64_t{600000}, std::uint64_t{1200000}}) {
        s->Seek(0);
        s->Write(big.data(), big.size());
        s->SetLength(cut);
        s->Seek(2500000);
        s->Write("z", 1);
        ASSERT_EQ(s->GetLength(), 2500001u);
        std::string gap(2500001, 'x');
        s->Seek(0);
        ASSERT_EQ(s->Read(gap.data(), gap.size()), gap.size());
        EXPECT_TRUE(gap.compare(0, cut, big, 0, cut) == 0) << cut;
        EXPECT_EQ(gap.find_first_not_of('\0', cut), 2500000u) << cut;
    }
}

// A small stream's first block grows as the bytes do: every write, gap and cut on the way from a few
// bytes to past 4 KiB keeps what was there, and new bytes in a gap read as zeros, in the stream and
// after a commit and reopening. Streams that were never written and storages stay empty.
TEST(CompoundFileStream, SmallStreamsGrowWithoutLosingBytes)
{
    testenv::TempDir dir;
    const std::string path = (dir / "small-streams.cfb").string();
    std::string model;
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        std::shared_ptr<CompoundStream> s;
        ASSERT_EQ(root->CreateStream("s", kRW, &s), S_OK);
        std::shared_ptr<CompoundStream> untouched;
        ASSERT_EQ(root->CreateStream("never written", kRW, &untouched), S_OK);
        std::shared_ptr<CompoundStorage> storage;
        ASSERT_EQ(root->CreateStorage("storage", kRW, &storage), S_OK);
        PutStream(*storage, "inner", "x");
        // (position, bytes written there; 0 bytes: the length is cut or grown to the position)
        const struct {
            std::size_t at, count;
        } steps[] = {{0, 1},   {1, 63},     {64, 1},    {100, 28}, {40, 0},   {300, 5},
                     {200, 0}, {4000, 200}, {10, 4090}, {5000, 0}, {4095, 2}, {9000, 1}};
        char fill = 'a';
        for (const auto& step : steps) {
            if (step.count == 0) {
                s->SetLength(step.at);
                model.resize(step.at, '\0');
                continue;
            }
            const std::string bytes(step.count, fill++);
            s->Seek(step.at);
            s->Write(bytes.data(), bytes.size());
            if (model.size() < step.at + step.count)
                model.resize(step.at + step.count, '\0');
            model.replace(step.at, step.count, bytes);
            std::string back(s->GetLength(), 'x');
            s->Seek(0);
            ASSERT_EQ(s->Read(back.data(), back.size()), model.size());
            ASSERT_EQ(back, model) << step.at << " " << step.count;
        }
        untouched.reset();
        storage.reset();
        s.reset();
        ASSERT_EQ(root->Commit(), S_OK);
    }
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundFile(path, kRead, &root), S_OK);
    EXPECT_EQ(GetStream(*root, "s"), model);
    EXPECT_EQ(GetStream(*root, "never written"), "");
    std::shared_ptr<CompoundStorage> storage;
    ASSERT_EQ(root->OpenStorage("storage", kRead, &storage), S_OK);
    EXPECT_EQ(GetStream(*storage, "inner"), "x");
}

TEST(CompoundFileStream, AStreamWhoseFileWasCutBeneathItFailsToChangeAndToCommit)
{
    testenv::TempDir dir;
    auto path = (dir / "project.phn").string();
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253 + 1);
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        PutStream(*root, "Contents", big);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const std::string before = testenv::ReadFileBytes(path);
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    // Another program cuts the file in the middle of the stream's bytes.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(before.size() / 2)), 0);

    // Changing the stream copies it first: the copy stops at the cut with a read fault, and the
    // stream is left as it was (nothing read from beyond the cut).
    std::shared_ptr<CompoundStream> s;
    ASSERT_EQ(root->OpenStream("Contents", kRW, &s), S_OK);
    s->Seek(big.size() - 1);
    EXPECT_EQ(s->WriteBytes("!", 1), STG_E_READFAULT);
    std::string head(1000, 'x');
    s->Seek(0);
    ASSERT_EQ(s->Read(head.data(), head.size()), head.size());
    EXPECT_EQ(head, big.substr(0, 1000));
    s.reset();
    // A commit cannot write bytes it cannot read: it fails and leaves the cut file alone.
    EXPECT_EQ(root->Commit(), STG_E_READFAULT);
    EXPECT_EQ(std::filesystem::file_size(path), before.size() / 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CompoundFileTransactions, NothingReachesTheDiskBeforeCommit)
{
    testenv::TempDir dir;
    auto path = (dir / "project.phn").string();
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        EXPECT_FALSE(std::filesystem::exists(path)); // created transacted: written at the first commit
        PutStream(*root, "Contents", "version 1");
        PutStream(*root, "Other", std::string(10000, 'o'));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const std::string before = testenv::ReadFileBytes(path);

    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    PutStream(*root, "Contents", "version 2");
    EXPECT_EQ(root->DestroyElement("Other"), S_OK);
    std::shared_ptr<CompoundStorage> sub;
    ASSERT_EQ(root->CreateStorage("0", kRW, &sub), S_OK);
    PutStream(*sub, "General", "g");
    EXPECT_EQ(testenv::ReadFileBytes(path), before);

    // Revert brings back the committed state; elements opened before it are gone.
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(GetStream(*root, "Contents"), "version 1");
    EXPECT_EQ(GetStream(*root, "Other"), std::string(10000, 'o'));
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"Other", "Contents"}));
    std::shared_ptr<CompoundStream> stale;
    EXPECT_EQ(sub->CreateStream("x", kRW, &stale), STG_E_REVERTED);
    sub.reset();

    // Commit writes the new state; the same storage goes on reading and writing after it.
    PutStream(*root, "Contents", "version 3");
    EXPECT_EQ(root->DestroyElement("Other"), S_OK);
    ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
    EXPECT_EQ(GetStream(*root, "Contents"), "version 3");
    PutStream(*root, "Later", "after the commit");
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();

    ASSERT_EQ(OpenCompoundFile(path, kRead, &root), S_OK);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"Later", "Contents"}));
    EXPECT_EQ(GetStream(*root, "Contents"), "version 3");
    EXPECT_EQ(GetStream(*root, "Later"), "after the commit");
    // No file is left beside the project.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(CompoundFileTransactions, FailedCommitLeavesTheOldFileWhole)
{
    testenv::TempDir dir;
    auto path = (dir / "project.phn").string();
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        PutStream(*root, "Contents", std::string(300000, 'a'));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const std::string before = testenv::ReadFileBytes(path);

    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    PutStream(*root, "Contents", std::string(3000000, 'b'));
    for (std::uint64_t failAt : {0ull, 1ull << 20, 2ull << 20}) {
        std::uint64_t reached = 0;
        root->SetCommitWriteHook([&](std::uint64_t written) {
            reached = written;
            return written < failAt;
        });
        EXPECT_EQ(root->Commit(), STG_E_MEDIUMFULL) << failAt;
        EXPECT_GE(reached, failAt); // it failed part-way, where it was told to
        EXPECT_LT(reached, 3000000u);
        EXPECT_EQ(testenv::ReadFileBytes(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no leftovers
        std::shared_ptr<CompoundStorage> other;
        ASSERT_EQ(OpenCompoundFile(path, kLook, &other), S_OK); // whole and readable
        EXPECT_EQ(GetStream(*other, "Contents"), std::string(300000, 'a'));
    }
    // The storage kept its changes: the commit can be repeated.
    root->SetCommitWriteHook(nullptr);
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(OpenCompoundFile(path, kRead, &root), S_OK);
    EXPECT_EQ(GetStream(*root, "Contents"), std::string(3000000, 'b'));
}

TEST(CompoundFileTransactions, CreateOverAnExistingFileKeepsItUntilCommit)
{
    testenv::TempDir dir;
    auto path = (dir / "project.phn").string();
    testenv::WriteFileBytes(path, "old contents");
    std::shared_ptr<CompoundStorage> root;
    EXPECT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED | STGM_CREATE, &root), S_OK);
    PutStream(*root, "Contents", "new");
    EXPECT_EQ(testenv::ReadFileBytes(path), "old contents");
    ASSERT_EQ(root->Commit(), S_OK);
    EXPECT_TRUE(IsCompoundFile(path));
}

TEST(CompoundFileTransactions, TransactedSubStorageCommitsIntoItsParent)
{
    auto root = Temporary();
    std::shared_ptr<CompoundStorage> sub;
    ASSERT_EQ(root->CreateStorage("0", kRW | STGM_TRANSACTED, &sub), S_OK);
    PutStream(*sub, "General", "first");
    auto id = *ClassId::FromString("{11111111-2222-3333-4444-555555555555}");
    ASSERT_EQ(sub->SetClass(id), S_OK);
    ASSERT_EQ(sub->Commit(), S_OK);
    PutStream(*sub, "General", "second");
    PutStream(*sub, "Extra", "x");
    ASSERT_EQ(sub->Revert(), S_OK);
    EXPECT_EQ(GetStream(*sub, "General"), "first");
    PutStream(*sub, "Uncommitted", "u");
    sub.reset(); // released without a commit: its changes are dropped

    ASSERT_EQ(root->OpenStorage("0", kRead, &sub), S_OK);
    EXPECT_EQ(Names(*sub), (std::vector<std::string>{"General"}));
    EXPECT_EQ(GetStream(*sub, "General"), "first");
    ElementStat st;
    ASSERT_EQ(sub->Stat(&st), S_OK);
    EXPECT_EQ(st.clsid, id);
}

TEST(CompoundFileTransactions, StreamsStayUsableAcrossCommitsAndAnArchiveCanRunOverThem)
{
    testenv::TempDir dir;
    auto path = (dir / "p.phn").string();
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(CreateCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
    std::shared_ptr<CompoundStream> s;
    ASSERT_EQ(root->CreateStream("Contents", kRW, &s), S_OK);
    ByteStream& bytes = *s; // what the archive sees
    bytes.Write("0123456789", 10);
    ASSERT_EQ(root->Commit(), S_OK);
    bytes.Seek(5);
    bytes.Write("ab", 2); // changes the committed copy only after the next commit
    std::shared_ptr<CompoundStorage> reader;
    ASSERT_EQ(OpenCompoundFile(path, kLook, &reader), S_OK);
    EXPECT_EQ(GetStream(*reader, "Contents"), "0123456789");
    ASSERT_EQ(root->Commit(), S_OK);
    ASSERT_EQ(OpenCompoundFile(path, kLook, &reader), S_OK);
    EXPECT_EQ(GetStream(*reader, "Contents"), "01234ab789");
}

TEST(CompoundFileTransactions, DirectRootWritesAtCreateAndRelease)
{
    testenv::TempDir dir;
    auto path = (dir / "direct.cfb").string();
    auto link = (dir / "link.cfb").string();
    {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(CreateCompoundFile(path, kRW, &root), S_OK);
        EXPECT_TRUE(IsCompoundFile(path)); // an empty compound file at once
        PutStream(*root, "Contents", "direct");
    }
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundFile(path, kRead, &root), S_OK);
    EXPECT_EQ(GetStream(*root, "Contents"), "direct");

    // Committing through a symbolic link replaces the file it points to and keeps the link.
    std::filesystem::create_symlink(path, link);
    root.reset();
    ASSERT_EQ(OpenCompoundFile(link, kRW | STGM_TRANSACTED, &root), S_OK);
    PutStream(*root, "Contents", "through the link");
    ASSERT_EQ(root->Commit(), S_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    root.reset();
    ASSERT_EQ(OpenCompoundFile(path, kRead, &root), S_OK);
    EXPECT_EQ(GetStream(*root, "Contents"), "through the link");
}

// A commit replaces the file that was opened and no other: where another file, or a link to one, has
// taken its name since, nothing is written, and the commit says why; the file put in its place stays
// as it was. A file made read-only since it was opened is not replaced (for an ordinary user).
TEST(CompoundFileTransactions, ACommitReplacesOnlyTheFileThatWasOpened)
{
    testenv::TempDir dir;
    const auto path = (dir / "site.cfb").string(), other = (dir / "other.txt").string();
    {
        std::shared_ptr<CompoundStorage> made;
        ASSERT_EQ(CreateCompoundFile(path, kRW, &made), S_OK);
        PutStream(*made, "Contents", "first");
    }
    testenv::WriteFileBytes(other, "not to be written");
    const struct {
        const char* what;
        std::function<void()> swap;
    } cases[] = {
        {"a link to another file", [&] { std::filesystem::create_symlink(other, path); }},
        {"another file", [&] { std::filesystem::copy_file(other, path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        std::filesystem::rename(path, (dir / "moved.cfb").string());
        c.swap();
        PutStream(*root, "Contents", "second");
        EXPECT_EQ(root->Commit(), STG_E_NOTCURRENT);
        EXPECT_EQ(root->CommitFailure(), "another file has taken its place since it was opened");
        EXPECT_EQ(testenv::ReadFileBytes(other), "not to be written");
        root.reset();
        std::filesystem::remove(path);
        std::filesystem::rename((dir / "moved.cfb").string(), path);
    }
    if (::geteuid() != 0) {
        std::shared_ptr<CompoundStorage> root;
        ASSERT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root), S_OK);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        PutStream(*root, "Contents", "third");
        EXPECT_EQ(root->Commit(), STG_E_ACCESSDENIED);
    }
    std::shared_ptr<CompoundStorage> reader;
    ASSERT_EQ(OpenCompoundFile(path, kRead, &reader), S_OK);
    EXPECT_EQ(GetStream(*reader, "Contents"), "first");
}

TEST(CompoundFileTransactions, SharingBetweenOpeners)
{
    testenv::TempDir dir;
    auto path = (dir / "shared.phn").string();
    const std::uint32_t writer = STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
    const std::uint32_t reader = STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
    const std::uint32_t looker = STGM_READ | STGM_SHARE_DENY_NONE;
    std::shared_ptr<CompoundStorage> a, b;
    ASSERT_EQ(CreateCompoundFile(path, writer, &a), S_OK);
    ASSERT_EQ(a->Commit(), S_OK);
    // The creator keeps the new file: a second writer or a reader denying writes is refused, and falls
    // back as the program does (read-only, denying nothing).
    EXPECT_EQ(OpenCompoundFile(path, writer, &b), STG_E_SHAREVIOLATION);
    EXPECT_EQ(OpenCompoundFile(path, reader, &b), STG_E_SHAREVIOLATION);
    EXPECT_EQ(CreateCompoundFile(path, writer | STGM_CREATE, &b), STG_E_SHAREVIOLATION);
    EXPECT_EQ(OpenCompoundFile(path, looker, &b), S_OK);
    b.reset();
    a.reset();
    // Readers share with readers and keep writers out.
    ASSERT_EQ(OpenCompoundFile(path, reader, &a), S_OK);
    EXPECT_EQ(OpenCompoundFile(path, reader, &b), S_OK);
    std::shared_ptr<CompoundStorage> c;
    EXPECT_EQ(OpenCompoundFile(path, writer, &c), STG_E_SHAREVIOLATION);
    a.reset();
    b.reset();
    EXPECT_EQ(OpenCompoundFile(path, writer, &c), S_OK);
}

// What is opened is the file that was looked at: a link to a pipe or a device put in the file's place
// between the look at its name and its opening is never opened, by any opener (opening a device may
// have an effect of its own: a serial port raises its lines, a terminal's master makes a terminal).
TEST(CompoundFileOpening, ALinkPutInTheFilesPlaceAfterTheLookIsNeverOpened)
{
    testenv::TempDir dir;
    const auto path = (dir / "site.cfb").string(), aside = (dir / "aside.cfb").string();
    {
        std::shared_ptr<CompoundStorage> made;
        ASSERT_EQ(CreateCompoundFile(path, kRW, &made), S_OK);
        PutStream(*made, "Contents", "first");
    }
    struct Target {
        const char* what;
        std::string path;
    };
    std::vector<Target> targets{{"a pipe", (dir / "pipe").string()}};
    ASSERT_EQ(::mkfifo(targets[0].path.c_str(), 0600), 0);
    // A device of the test's own (the null device's numbers) where one may be made.
    if (::mknod((dir / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back({"a device", (dir / "device").string()});
    else
        std::printf("note: no device is tried: none may be made here (%s)\n", std::strerror(errno));
    const struct {
        const char* what;
        std::function<void()> open;
    } openers[] = {
        {"an opening to write",
         [&] {
             std::shared_ptr<CompoundStorage> root;
             std::string error;
             EXPECT_EQ(OpenCompoundFile(path, kRW | STGM_TRANSACTED, &root, &error), STG_E_NOTCURRENT);
             EXPECT_EQ(error, "another file has taken its place while it was being opened");
         }},
        {"an opening to read",
         [&] {
             std::shared_ptr<CompoundStorage> root;
             EXPECT_EQ(OpenCompoundFile(path, kRead, &root), STG_E_NOTCURRENT);
         }},
        {"the signature check", [&] { EXPECT_FALSE(IsCompoundFile(path)); }},
        {"a save that replaces the file",
         [&] {
             std::shared_ptr<CompoundStorage> root;
             CreateCompoundFile(path, kRW | STGM_CREATE | STGM_TRANSACTED, &root);
         }},
    };
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const Target& target : targets)
        for (const auto& opener : openers) {
            SCOPED_TRACE(std::string(opener.what) + ", " + target.what);
            ASSERT_GE(::inotify_add_watch(watch, target.path.c_str(), IN_OPEN), 0);
            bool swapped = false;
            SetEntryLookedAtForTests([&](int folder, const std::string& name) {
                struct stat st {};
                if (swapped || name != "site.cfb" ||
                    ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    return;
                swapped = true;
                std::filesystem::rename(path, aside);
                std::filesystem::create_symlink(target.path, path);
            });
            opener.open();
            SetEntryLookedAtForTests(nullptr);
            EXPECT_TRUE(swapped);
            char events[4096];
            EXPECT_LT(::read(watch, events, sizeof events), 0) << target.what << " was opened";
            std::filesystem::remove(path);
            std::filesystem::rename(aside, path);
        }
    ::close(watch);
    std::shared_ptr<CompoundStorage> reader;
    ASSERT_EQ(OpenCompoundFile(path, kRead, &reader), S_OK);
    EXPECT_EQ(GetStream(*reader, "Contents"), "first");
}
