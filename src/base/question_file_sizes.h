// The seven shipped question files, written by tools/make_questions.py
// whenever it builds them: each file's size in bytes and its digest
// (FNV-1a, 64 bits, over the whole file), and the size and digest of every
// earlier version of them that was shipped. A question file of any other
// size than its own counts as modified; one that is, byte for byte, an
// earlier version is a player's untouched copy of a file shipped before.
#pragma once

#include <cstdint>

namespace snm {

constexpr uint32_t SizePur100M = 8403;
constexpr uint32_t SizePur100F = 8412;
constexpr uint32_t SizePur200 = 16010;
constexpr uint32_t SizePur400 = 31247;
constexpr uint32_t SizePur500 = 40151;
constexpr uint32_t SizePur1000 = 80029;
constexpr uint32_t SizePur1500 = 120313;

constexpr uint64_t DigestPur100M = 0x5D97926B99B82D61;
constexpr uint64_t DigestPur100F = 0x61208F55B9B2DBD7;
constexpr uint64_t DigestPur200 = 0x6A74F699860291EC;
constexpr uint64_t DigestPur400 = 0x72B1BC71AE0E569C;
constexpr uint64_t DigestPur500 = 0x98DA398E2F5B944A;
constexpr uint64_t DigestPur1000 = 0x68D9427BFCA0E0FD;
constexpr uint64_t DigestPur1500 = 0x9A3540F805633F6B;

struct ShippedQuestionFile {
  const char* name;  // as the catalogue names it
  uint32_t size;
  uint64_t digest;
};

// Oldest first.
constexpr ShippedQuestionFile EarlierQuestionFiles[] = {
    {"Pur100M.tes", 7097, 0x2DD3B09B53D92F1C},
    {"Pur100F.tes", 7118, 0xA91D45801B50B9C0},
    {"Pur200.tes", 12882, 0x39E45F4CFD94E7F3},
    {"Pur400.tes", 26031, 0xCA9A455C7C61CDFA},
    {"Pur500.tes", 32591, 0x5C11C9F20B3C7C0D},
    {"Pur1000.tes", 64750, 0x81B1A7FC930E69AA},
    {"Pur1500.tes", 96660, 0x63B9A76821EA96DE},
    {"Pur100M.tes", 7087, 0x03C1F64C41B5662E},
    {"Pur100F.tes", 7116, 0x111073013D5ACA00},
    {"Pur200.tes", 12901, 0x2A58071EB0C6FC39},
    {"Pur400.tes", 25703, 0x606D83D8D00B90F8},
    {"Pur500.tes", 32406, 0x63343FA6CA319DAC},
    {"Pur1000.tes", 64240, 0x1E91B989CC35151A},
    {"Pur1500.tes", 96154, 0xC19CAD60912A76C4},
    {"Pur100M.tes", 8119, 0x93969FE219107A07},
    {"Pur100F.tes", 8139, 0x6FA4A9A4E33A0EC1},
    {"Pur200.tes", 15767, 0x62DA85E04EF3C648},
    {"Pur400.tes", 30632, 0xC3C33267152E13A2},
    {"Pur500.tes", 38632, 0x7389E311F257C0C0},
    {"Pur1000.tes", 75182, 0x4C98FB8F45E0C73F},
    {"Pur1500.tes", 111386, 0xF6CCF51C18450C08},
    {"Pur100M.tes", 7838, 0x5A51525678549A39},
    {"Pur100F.tes", 7869, 0x275DAB14BE23E276},
    {"Pur200.tes", 15089, 0x2F073C94D0C35451},
    {"Pur400.tes", 30421, 0x1910400F1C70B22D},
    {"Pur500.tes", 37795, 0xB8FA163C84332957},
    {"Pur1000.tes", 75318, 0x2CA670ED908214D7},
    {"Pur1500.tes", 112185, 0x0718D24EF085B9BD},
    {"Pur100M.tes", 7884, 0x4DE379AD36961523},
    {"Pur100F.tes", 7910, 0x3CF6E892CADF4F86},
    {"Pur200.tes", 15183, 0xC75055A893032182},
    {"Pur400.tes", 30384, 0x04CE5A68C6EF6A46},
    {"Pur500.tes", 37733, 0x046A552406460ECC},
    {"Pur1000.tes", 75305, 0x068F8A5BEB19BA66},
    {"Pur1500.tes", 112185, 0x63E41FEE46959707},
    {"Pur100M.tes", 7871, 0xDCF1599E8C332FB4},
    {"Pur100F.tes", 7904, 0x10E05EE33414AC06},
    {"Pur400.tes", 30466, 0xC5578EAEF19A8CC9},
    {"Pur500.tes", 37828, 0xFEAFAA102AA36444},
    {"Pur1000.tes", 75483, 0x0512F57601FF2177},
    {"Pur1500.tes", 112428, 0x6E011135CCB457BA},
    {"Pur100M.tes", 7833, 0xF259934DBD7AD3DD},
    {"Pur100F.tes", 7888, 0xBE2BCC684B50E55B},
    {"Pur200.tes", 15142, 0xFFA57EB55DE7AB36},
    {"Pur400.tes", 29849, 0xBEF8B0187D521581},
    {"Pur500.tes", 37603, 0xC6F8547394341981},
    {"Pur1000.tes", 75407, 0xF988A8294B95B04F},
    {"Pur1500.tes", 113090, 0x07D0643FBC4F18FC},
    {"Pur100M.tes", 7931, 0x639BEC7C00DC3492},
    {"Pur100F.tes", 7981, 0x6E4654143656179F},
    {"Pur200.tes", 15383, 0x1479448C20FFBDF3},
    {"Pur400.tes", 30054, 0x17FA05C363E75736},
    {"Pur500.tes", 38440, 0x8A8750062C28B63D},
    {"Pur1000.tes", 76452, 0xBEE71FBA07856B71},
    {"Pur1500.tes", 114902, 0x849B2E1CFD695B9B},
    {"Pur100M.tes", 8090, 0x9733EF8DFA7E6861},
    {"Pur100F.tes", 8084, 0xCCE73E6A8D6E5EB7},
    {"Pur200.tes", 15483, 0x7CDECE3268F3BD3F},
    {"Pur400.tes", 30206, 0xD0A1B44138E7C8B5},
    {"Pur500.tes", 38591, 0x6715F768CCDDB228},
    {"Pur1000.tes", 76798, 0xA08BBC9D359988B4},
    {"Pur1500.tes", 115503, 0x1DE3D4D57224A8D2},
};

}  // namespace snm
