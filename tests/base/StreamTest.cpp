#include "base/Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bd {
namespace {

// The same script of reads and writes must behave alike on both kinds of stream.
void ExerciseStream(TStream& s) {
  ASSERT_TRUE(s.WriteU32BE(0x01020304));
  ASSERT_TRUE(s.WriteU32LE(0x01020304));
  ASSERT_TRUE(s.WriteU16BE(0xA1B2));
  ASSERT_TRUE(s.WriteU24BE(0x0A0B0C));
  ASSERT_TRUE(s.WriteU64LE(0x1122334455667788ULL));
  ASSERT_TRUE(s.WriteBytes("tail"));
  EXPECT_EQ(s.Size(), 4 + 4 + 2 + 3 + 8 + 4);

  ASSERT_TRUE(s.Seek(0));
  uint32_t v32 = 0;
  uint16_t v16 = 0;
  uint64_t v64 = 0;
  EXPECT_TRUE(s.ReadU32BE(v32));
  EXPECT_EQ(v32, 0x01020304u);
  EXPECT_TRUE(s.ReadU32LE(v32));
  EXPECT_EQ(v32, 0x01020304u);
  EXPECT_TRUE(s.ReadU16BE(v16));
  EXPECT_EQ(v16, 0xA1B2);
  EXPECT_TRUE(s.ReadU24BE(v32));
  EXPECT_EQ(v32, 0x0A0B0Cu);
  EXPECT_TRUE(s.ReadU64LE(v64));
  EXPECT_EQ(v64, 0x1122334455667788ULL);

  std::string tail;
  EXPECT_FALSE(s.ReadBytes(tail, 5));  // more than remains: nothing is read
  EXPECT_TRUE(tail.empty());
  EXPECT_TRUE(s.ReadBytes(tail, 4));
  EXPECT_EQ(tail, "tail");
  EXPECT_FALSE(s.ReadU8(*reinterpret_cast<uint8_t*>(&v16)));  // short read at the end

  // Overwriting in the middle keeps the rest.
  ASSERT_TRUE(s.Seek(8));
  ASSERT_TRUE(s.WriteU16BE(0xFFFF));
  ASSERT_TRUE(s.Seek(8));
  EXPECT_TRUE(s.ReadU16BE(v16));
  EXPECT_EQ(v16, 0xFFFF);
  EXPECT_EQ(s.Remaining(), 3 + 8 + 4);
  EXPECT_FALSE(s.Skip(100));
  EXPECT_TRUE(s.Truncate(4));
  EXPECT_EQ(s.Size(), 4);
}

TEST(Stream, MemoryStreamReadsAndWritesBothByteOrders) {
  TMemoryStream s;
  ExerciseStream(s);
}

TEST(Stream, FileStreamReadsAndWritesBothByteOrders) {
  test::TTempDir dir;
  auto s = TFileStream::Open(dir / "f.bin", TOpenMode::Create);
  ASSERT_TRUE(s);
  ExerciseStream(*s);
}

TEST(Stream, FileStreamCopiesLargeRangesThroughItsBuffers) {
  test::TTempDir dir;
  std::string data(300 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  TMemoryStream source(data);
  {
    auto out = TFileStream::Open(dir / "copy.bin", TOpenMode::Create);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->CopyFrom(source, source.Size()));
    ASSERT_TRUE(out->Sync());
  }
  EXPECT_EQ(test::ReadWholeFile(dir / "copy.bin"), data);

  auto in = TFileStream::Open(dir / "copy.bin", TOpenMode::Read);
  ASSERT_TRUE(in);
  std::string middle;
  ASSERT_TRUE(in->Seek(100000));
  ASSERT_TRUE(in->ReadBytes(middle, 100000));
  EXPECT_EQ(middle, data.substr(100000, 100000));
}

// Engines read in runs of small pieces, jump back into what was just read, step a little
// forward, jump far and read pieces larger than the buffer: the file gives the bytes a memory stream gives.
TEST(Stream, FileStreamReadsRunsJumpsAndLargePiecesAsTheBytesAre) {
  test::TTempDir dir;
  std::string data(400 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  {
    auto out = TFileStream::Open(dir / "f.bin", TOpenMode::Create);
    ASSERT_TRUE(out && out->WriteBytes(data) && out->Sync());
  }
  auto file = TFileStream::Open(dir / "f.bin", TOpenMode::Read);
  ASSERT_TRUE(file);
  TMemoryStream memory(data);
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t kind = next(10);
    int64_t position = file->Position();
    if (kind == 0) position = next(static_cast<uint32_t>(data.size()) + 10);  // far, sometimes past the end
    if (kind == 1) position = std::max<int64_t>(0, position - next(9000));      // back into the buffer
    if (kind == 3) position += next(9000);  // a short step forward, often just past the buffer
    const size_t count = kind == 2 ? 1 + next(150000) : 1 + next(700);
    ASSERT_TRUE(file->Seek(position) && memory.Seek(position));
    std::string fromFile(count, '\0'), fromMemory(count, '\0');
    ASSERT_EQ(file->Read(fromFile.data(), count), memory.Read(fromMemory.data(), count)) << "step " << step;
    ASSERT_EQ(fromFile, fromMemory) << "step " << step << " at " << position << ", " << count << " bytes";
    ASSERT_EQ(file->Position(), memory.Position());
  }
}

// Rewrites copy the audio from the original file into the replacement file.
TEST(Stream, FileStreamCopiesFromAnotherFileBetweenItsOwnReadsAndWrites) {
  test::TTempDir dir;
  std::string data(300 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  const std::string old(data.size(), 'x');
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"original.bin", data}, {"target.bin", old}}) {
    auto file = TFileStream::Open(dir / name, TOpenMode::Create);
    ASSERT_TRUE(file && file->WriteBytes(bytes) && file->Sync());
  }
  auto source = TFileStream::Open(dir / "original.bin", TOpenMode::Read);
  auto target = TFileStream::Open(dir / "target.bin", TOpenMode::ReadWrite);
  ASSERT_TRUE(source && target);
  ASSERT_TRUE(target->WriteBytes("head"));  // still in the write buffer
  ASSERT_TRUE(source->Seek(1000));
  ASSERT_TRUE(target->CopyFrom(*source, 100000));
  std::string read;
  ASSERT_TRUE(target->ReadBytes(read, 4));  // the read buffer now holds old bytes
  ASSERT_TRUE(target->Seek(100004));
  ASSERT_TRUE(target->CopyFrom(*source, 100000));
  EXPECT_EQ(source->Position(), 201000);
  EXPECT_EQ(target->Position(), 200004);
  ASSERT_TRUE(target->Seek(100004));
  ASSERT_TRUE(target->ReadBytes(read, 4));
  EXPECT_EQ(read, data.substr(101000, 4));
  ASSERT_TRUE(target->Seek(200004));
  ASSERT_TRUE(target->WriteBytes("tail"));
  EXPECT_FALSE(target->CopyFrom(*source, source->Remaining() + 1));

  const std::string expected = "head" + data.substr(1000, 200000) + "tail" + old.substr(200008);
  ASSERT_TRUE(target->Seek(0));
  ASSERT_TRUE(target->ReadBytes(read, static_cast<size_t>(target->Size())));
  EXPECT_EQ(read, expected);
  ASSERT_TRUE(target->Sync());
  EXPECT_EQ(test::ReadWholeFile(dir / "target.bin"), expected);
}

TEST(Stream, OpeningFailuresReportTheSystemError) {
  test::TTempDir dir;
  int error = 0;
  EXPECT_FALSE(TFileStream::Open(dir / "missing", TOpenMode::Read, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(TFileStream::Open(dir.Path().string(), TOpenMode::Read, &error));
  EXPECT_EQ(error, EISDIR);
}

}  // namespace
}  // namespace bd
