// The terminal input decoder on any bytes. A terminal's bytes can reach the
// program in pieces of any size, so the keys must not depend on where the
// reads split them: the whole input at once, byte by byte and in pieces the
// input chooses all give the same keys. Every key is one the keyboard can
// give, and plain text comes through as itself.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "fuzz_support.h"
#include "input_decoder.h"
#include "keys.h"

namespace {

using namespace snm;

std::string Describe(const std::deque<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    s += k.extended() ? "0:" + std::to_string(k.scan) : std::to_string(k.ch);
    s += ' ';
  }
  return s;
}

// Feeds the bytes in pieces whose lengths come from `lengths` in turn (a 0
// is a piece of one byte), and lets held bytes expire only at the end.
std::deque<Key> DecodeInPieces(const uint8_t* data, size_t size,
                               const std::vector<size_t>& lengths) {
  InputDecoder decoder;
  std::deque<Key> keys;
  size_t at = 0, turn = 0;
  while (at < size) {
    size_t n = lengths.empty() ? size : lengths[turn++ % lengths.size()];
    if (n == 0) n = 1;
    if (n > size - at) n = size - at;
    decoder.feed(data + at, n, keys);
    at += n;
  }
  decoder.expire(keys);
  FUZZ_CHECK(!decoder.holding(), "bytes are still held after they expired");
  return keys;
}

void CheckKeys(const std::deque<Key>& keys, const uint8_t* data, size_t size) {
  bool multiByteCharacters = false;
  for (size_t i = 0; i < size; ++i) multiByteCharacters |= data[i] >= 0xC2;
  FUZZ_CHECK(keys.size() <= size, "more keys than bytes");
  for (const Key& k : keys) {
    if (k.extended())
      // Scan code 0 stands for a character that code page 437 lacks, which
      // only a character of UTF-8's lead bytes gives.
      FUZZ_CHECK(k.scan != 0 || multiByteCharacters, "an extended key without a scan code");
    else
      FUZZ_CHECK(k.scan == 0, "a character key with a scan code");
  }
}

// DecodeFirstKey on its own: a decision covers at least one byte and no more
// than it was given, and with no more input to come it always decides.
void CheckFirstKey(const uint8_t* data, size_t size) {
  for (size_t count = 1; count <= size && count <= 40; ++count) {
    for (bool noMore : {false, true}) {
      DecodeResult r = DecodeFirstKey(data, count, noMore);
      if (r.outcome == DecodeOutcome::NeedMore) {
        FUZZ_CHECK(!noMore, "undecided with no more input to come");
        continue;
      }
      FUZZ_CHECK(r.length >= 1 && r.length <= count, "a decision outside the bytes given");
    }
  }
}

// Bytes that hold no ESC and nothing of 128 or more are keys one for one.
void CheckPlainText(const uint8_t* data, size_t size, const std::deque<Key>& keys) {
  for (size_t i = 0; i < size; ++i)
    if (data[i] == 0x1B || data[i] >= 0x80) return;
  FUZZ_CHECK(keys.size() == size, "plain text lost or gained keys");
  for (size_t i = 0; i < size; ++i) {
    const Key& k = keys[i];
    if (data[i] == 0)
      FUZZ_CHECK(k.extended() && k.scan == 3, "NUL is not Ctrl-@");
    else if (data[i] == 127)
      FUZZ_CHECK(k == (Key{KeyBackspace, 0}), "DEL is not Backspace");
    else if (data[i] == 8)
      FUZZ_CHECK(k == (Key{KeyCtrlBackspace, 0}), "BS is not Ctrl-Backspace beside DEL's Backspace");
    else
      FUZZ_CHECK(k == (Key{data[i], 0}), "a plain byte changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CheckFirstKey(data, size);

  const std::deque<Key> whole = DecodeInPieces(data, size, {});
  CheckKeys(whole, data, size);
  CheckPlainText(data, size, whole);

  const std::deque<Key> single = DecodeInPieces(data, size, {1});
  FUZZ_CHECK(single == whole, "byte by byte gives other keys: " + Describe(single) + "instead of " +
                                  Describe(whole));

  // Piece lengths taken from the input's own bytes, 1..16.
  std::vector<size_t> lengths;
  for (size_t i = 0; i < size && i < 16; ++i) lengths.push_back(1 + data[i] % 16);
  const std::deque<Key> pieces = DecodeInPieces(data, size, lengths);
  FUZZ_CHECK(pieces == whole, "pieces give other keys: " + Describe(pieces) + "instead of " +
                                  Describe(whole));

  // A pause after every piece settles what is held; whatever it settles,
  // nothing stays held and every key is still a key.
  InputDecoder decoder;
  std::deque<Key> keys;
  size_t at = 0, turn = 0;
  while (at < size) {
    size_t n = lengths[turn++ % lengths.size()];
    if (n > size - at) n = size - at;
    decoder.feed(data + at, n, keys);
    at += n;
    decoder.expire(keys);
    FUZZ_CHECK(!decoder.holding(), "bytes are still held after they expired");
  }
  CheckKeys(keys, data, size);
  return 0;
}
