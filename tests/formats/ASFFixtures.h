/*
 * Builds small ASF byte strings for tests. Every object is a GUID, a 64-bit little-endian size
 * that includes its own 24-byte prefix, and a payload. The free helpers make content description,
 * extended content description, metadata library and picture values. TAsfFixture assembles a whole
 * file: a header object with its required children and any extra objects, then the data object and
 * the trailing bytes, each part switchable by a field. Its Bytes builds the file twice, because
 * the file properties object stores the total file size.
 */
#pragma once
// Small ASF files built object by object, for the WMA tests.

#include "base/Bytes.h"
#include "formats/ASFObjects.h"

#include <string>
#include <vector>

namespace bd::test {

// For example, a 10-byte payload gives 16 GUID bytes + 8 size bytes + 10 = 34.
inline std::string AsfObject(const asf::TGuid& id, const std::string& payload) {
  std::string object(id.View());
  bytes::AppendU64LE(object, 24 + payload.size());
  return object + payload;
}

inline std::string AsfText(const std::string& utf8) { return asf::EncodeText(utf8); }

// Five 16-bit lengths come first, then the texts in the same order. An empty string is stored as
// length 0 with no bytes rather than as an encoded empty text, and the fifth entry is always
// empty.
inline std::string AsfContentDescription(const std::string& title, const std::string& author,
                                         const std::string& copyright = "", const std::string& description = "") {
  std::string lengths;
  std::string texts;
  for (const std::string& text : {title, author, copyright, description, std::string()}) {
    const std::string stored = text.empty() ? std::string() : AsfText(text);
    bytes::AppendU16LE(lengths, static_cast<uint16_t>(stored.size()));
    texts += stored;
  }
  return AsfObject(asf::kContentDescriptionObject, lengths + texts);
}

// Value is already encoded for Type; Stream is written only by AsfMetadataLibrary.
struct TAsfRecord {
  std::string Name;
  uint16_t Type = asf::dtText;
  std::string Value;  // as stored
  uint16_t Stream = 0;
};

// Four little-endian bytes, for records whose value is a 32-bit number.
inline std::string AsfDWord(uint32_t value) {
  std::string bytes;
  bytes::AppendU32LE(bytes, value);
  return bytes;
}

// A record count, then for each record: name length, encoded name, type, 16-bit value length and
// the value.
inline std::string AsfExtendedContentDescription(const std::vector<TAsfRecord>& records) {
  std::string payload;
  bytes::AppendU16LE(payload, static_cast<uint16_t>(records.size()));
  for (const TAsfRecord& record : records) {
    const std::string name = AsfText(record.Name);
    bytes::AppendU16LE(payload, static_cast<uint16_t>(name.size()));
    payload += name;
    bytes::AppendU16LE(payload, record.Type);
    bytes::AppendU16LE(payload, static_cast<uint16_t>(record.Value.size()));
    payload += record.Value;
  }
  return AsfObject(asf::kExtendedContentDescriptionObject, payload);
}

// Unlike the extended form, each record starts with a 16-bit zero and the stream number. The name
// length and type come before a 32-bit value length, and the name and value follow all of these
// fields.
inline std::string AsfMetadataLibrary(const std::vector<TAsfRecord>& records) {
  std::string payload;
  bytes::AppendU16LE(payload, static_cast<uint16_t>(records.size()));
  for (const TAsfRecord& record : records) {
    const std::string name = AsfText(record.Name);
    bytes::AppendU16LE(payload, 0);
    bytes::AppendU16LE(payload, record.Stream);
    bytes::AppendU16LE(payload, static_cast<uint16_t>(name.size()));
    bytes::AppendU16LE(payload, record.Type);
    bytes::AppendU32LE(payload, static_cast<uint32_t>(record.Value.size()));
    payload += name + record.Value;
  }
  return AsfObject(asf::kMetadataLibraryObject, payload);
}

// A WM/Picture value as stored.
inline std::string AsfPicture(uint8_t type, const std::string& mime, const std::string& description,
                              const std::string& data) {
  // Picture type byte, 32-bit image length, MIME type and description as encoded texts, then the
  // image bytes.
  std::string value(1, static_cast<char>(type));
  bytes::AppendU32LE(value, static_cast<uint32_t>(data.size()));
  return value + AsfText(mime) + AsfText(description) + data;
}

// Each bool drops or alters one part of the file, and the numbers go into the file properties and
// stream properties objects.
struct TAsfFixture {
  bool FileProperties = true;
  bool AudioStream = true;
  bool HeaderExtension = true;
  bool BitrateObject = true;
  bool DataObject = true;
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
  uint16_t BitsPerSample = 16;
  uint32_t AverageBytesPerSecond = 16000;
  uint32_t StreamBitrate = 128016;
  uint32_t MaximumBitrate = 130000;
  uint64_t PlayDuration = 68'123'0000;  // 100-ns units: 68.123 s
  uint64_t Preroll = 3000;              // ms
  // Objects go into the header after the required ones. ExtensionObjects are nested inside the
  // header extension, so they are left out when HeaderExtension is false.
  std::vector<std::string> Objects;     // more header objects, after the required ones
  std::vector<std::string> ExtensionObjects;
  std::string Packets = std::string(300, '\x5A');
  std::string Trailer = "INDEX-OBJECT-STAND-IN";

  // fileSize is the total length of the file. The first 16 bytes fill a fixed pattern, and
  // PlayDuration fills two fields.
  std::string FilePropertiesObject(uint64_t fileSize) const {
    std::string payload(16, '\x11');
    bytes::AppendU64LE(payload, fileSize);
    bytes::AppendU64LE(payload, 0);  // creation date
    bytes::AppendU64LE(payload, 3);  // packets
    bytes::AppendU64LE(payload, PlayDuration);
    bytes::AppendU64LE(payload, PlayDuration);
    bytes::AppendU64LE(payload, Preroll);
    bytes::AppendU32LE(payload, 2);  // seekable
    bytes::AppendU32LE(payload, 100);
    bytes::AppendU32LE(payload, 100);
    bytes::AppendU32LE(payload, MaximumBitrate);
    return AsfObject(asf::kFilePropertiesObject, payload);
  }

  // With AudioStream false, the stream type becomes a fixed pattern that is not the audio GUID.
  // The 18 bytes announced as type-specific data are the seven fields that follow: 2+2+4+4+2+2+2.
  std::string StreamPropertiesObject() const {
    std::string payload(AudioStream ? asf::kAudioMedia.View() : std::string(16, '\x22'));
    payload += std::string(16, '\0');  // error correction type
    bytes::AppendU64LE(payload, 0);
    bytes::AppendU32LE(payload, 18);  // type-specific data
    bytes::AppendU32LE(payload, 0);
    bytes::AppendU16LE(payload, 1);  // stream 1
    bytes::AppendU32LE(payload, 0);
    bytes::AppendU16LE(payload, 0x0161);  // WMA v2
    bytes::AppendU16LE(payload, Channels);
    bytes::AppendU32LE(payload, SampleRate);
    bytes::AppendU32LE(payload, AverageBytesPerSecond);
    bytes::AppendU16LE(payload, 2048);
    bytes::AppendU16LE(payload, BitsPerSample);
    bytes::AppendU16LE(payload, 0);
    return AsfObject(asf::kStreamPropertiesObject, payload);
  }

  std::string Bytes() const {
    std::vector<std::string> objects;
    std::string bitrates;
    bytes::AppendU16LE(bitrates, 1);
    bytes::AppendU16LE(bitrates, 1);
    bytes::AppendU32LE(bitrates, StreamBitrate);
    if (FileProperties) objects.push_back({});  // filled below, once the size is known
    objects.push_back(StreamPropertiesObject());
    if (BitrateObject) objects.push_back(AsfObject(asf::kStreamBitratePropertiesObject, bitrates));
    if (HeaderExtension) {
      std::string nested;
      for (const std::string& object : ExtensionObjects) nested += object;
      std::string fields(asf::kHeaderExtensionReserved.View());
      // The size written here covers only the nested objects.
      bytes::AppendU16LE(fields, 6);
      bytes::AppendU32LE(fields, static_cast<uint32_t>(nested.size()));
      objects.push_back(AsfObject(asf::kHeaderExtensionObject, fields + nested));
    }
    objects.insert(objects.end(), Objects.begin(), Objects.end());
    // With DataObject false, the data object carries a fixed pattern instead of the data GUID.
    std::string data(DataObject ? asf::kDataObject.View() : std::string(16, '\x33'));
    bytes::AppendU64LE(data, 24 + Packets.size());
    data += Packets;

    // The header size is 30 bytes (GUID, size, 32-bit object count and two bytes) plus its
    // children. The empty entry becomes the file properties object for fileSize, and the object
    // count includes it.
    const auto build = [&](uint64_t fileSize) {
      std::string body;
      for (const std::string& object : objects) body += object.empty() ? FilePropertiesObject(fileSize) : object;
      std::string header(asf::kHeaderObject.View());
      bytes::AppendU64LE(header, 30 + body.size());
      bytes::AppendU32LE(header, static_cast<uint32_t>(objects.size()));
      header += "\x01\x02";
      return header + body + data + Trailer;
    };
    // The first build's length is already the final one, because the file properties object is the
    // same length whatever size it stores; the second build therefore writes the true size.
    const std::string draft = build(0);
    return build(draft.size());
  }
};

}  // namespace bd::test
