// The codec library wrapper, interface and class ids, formats, property
// values and exceptions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/transfer/bit7z/bit7z_support.h"
#include "transfer/bit7z/bitarchivehandler.h"
#include "transfer/bit7z/bitcompressor.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitformat.h"
#include "transfer/bit7z/bitpropvariant.h"

using namespace bit7z;
using namespace bit7z_test;

namespace {

// Returns the BitException that f throws; if f returns normally, it records a failure and returns
// a placeholder so the test can go on. Other exception types pass through.
template <class F>
BitException Catch(F&& f) {
  try {
    f();
  } catch (const BitException& e) {
    return e;
  }
  ADD_FAILURE() << "no BitException";
  return BitException("none", 0);
}

}  // namespace

TEST(Bit7zLibraryTest, InterfaceIdsEqualTheLibraryExports) {
  auto lib = LoadCodec();
  struct {
    const char* symbol;
    GUID ours;
  } ids[] = {
      {"IID_IUnknown", IID_IUnknown},
      {"IID_ISequentialInStream", IID_ISequentialInStream},
      {"IID_ISequentialOutStream", IID_ISequentialOutStream},
      {"IID_IInStream", IID_IInStream},
      {"IID_IOutStream", IID_IOutStream},
      {"IID_IStreamGetSize", IID_IStreamGetSize},
      {"IID_IStreamGetProps", IID_IStreamGetProps},
      {"IID_IStreamGetProps2", IID_IStreamGetProps2},
      {"IID_ICompressProgressInfo", IID_ICompressProgressInfo},
      {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
      {"IID_ICryptoGetTextPassword2", IID_ICryptoGetTextPassword2},
      {"IID_ISetProperties", IID_ISetProperties},
      {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
      {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
      {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
      {"IID_IArchiveOpenSetSubArchiveName", IID_IArchiveOpenSetSubArchiveName},
      {"IID_IInArchive", IID_IInArchive},
      {"IID_IArchiveUpdateCallback", IID_IArchiveUpdateCallback},
      {"IID_IArchiveUpdateCallback2", IID_IArchiveUpdateCallback2},
      {"IID_IOutArchive", IID_IOutArchive},
      {"IID_IProgress", IID_IProgress},
  };
  // Each interface id must match, byte for byte, the library's export of the same name; a missing
  // export stops the test.
  for (const auto& id : ids) {
    const void* theirs = lib->symbol(id.symbol);
    ASSERT_NE(theirs, nullptr) << id.symbol;
    EXPECT_EQ(std::memcmp(theirs, &id.ours, sizeof(GUID)), 0) << id.symbol;
  }
}

TEST(Bit7zLibraryTest, FormatClassIdsEqualTheLibraryHandlers) {
  auto lib = LoadCodec();
  using NumFormats = HRESULT (*)(std::uint32_t*);
  using HandlerProp = HRESULT (*)(std::uint32_t, PROPID, PROPVARIANT*);
  auto num_formats = reinterpret_cast<NumFormats>(lib->symbol("GetNumberOfFormats"));
  auto handler_prop = reinterpret_cast<HandlerProp>(lib->symbol("GetHandlerProperty2"));
  ASSERT_NE(num_formats, nullptr);
  ASSERT_NE(handler_prop, nullptr);
  const struct {
    const wchar_t* name;
    const ArchiveFormat* format;
  } ours[] = {{L"bzip2", &FormatBZip2}, {L"gzip", &FormatGZip}, {L"7z", &Format7z},  {L"tar", &FormatTar},
              {L"wim", &FormatWim},     {L"xz", &FormatXz},     {L"zip", &FormatZip}};
  std::uint32_t count = 0;
  ASSERT_EQ(num_formats(&count), S_OK);
  int matched = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    BitPropVariant name;
    BitPropVariant class_id;
    // Property 0 gives the handler's name and property 1 its class id, whose GUID bytes are held
    // in bstrVal.
    ASSERT_EQ(handler_prop(i, 0, &name), S_OK);
    ASSERT_EQ(handler_prop(i, 1, &class_id), S_OK);
    ASSERT_TRUE(name.isString());
    for (const auto& f : ours) {
      if (name.getString() != f.name) continue;
      ++matched;
      GUID expected = f.format->classId();
      // On a mismatch the name's length is printed, since the wide name can't be streamed
      // directly.
      EXPECT_EQ(std::memcmp(class_id.bstrVal, &expected, sizeof(GUID)), 0) << name.getString().size();
    }
  }
  // Seven matches in total means every listed format was found among the library's handlers.
  EXPECT_EQ(matched, 7);
  // The exported base class id is the pattern with format id 0.
  const void* base = lib->symbol("CLSID_CArchiveHandler");
  ASSERT_NE(base, nullptr);
  // An ArchiveFormat with id 0 and empty fields yields the pattern's class id.
  GUID pattern = ArchiveFormat(0, L"", CompressionMethod::Copy, 0).classId();
  EXPECT_EQ(std::memcmp(base, &pattern, sizeof(GUID)), 0);
}

TEST(Bit7zLibraryTest, LoadFailuresGiveMessagesAndCodes) {
  BitException missing = Catch([] { Bit7zLibrary lib(L"C:\\nowhere\\7za.dll"); });
  // A missing file gives Win32 error 126 in the message, and the code wraps it as an HRESULT:
  // 0x80070000 | 0x7E.
  EXPECT_STREQ(missing.what(), "Cannot load 7-zip library (error 126)");
  EXPECT_EQ(static_cast<std::uint32_t>(missing.getErrorCode()), 0x8007007Eu);

  const std::wstring no_export = L"C:\\other\\7za.dll";
  // A library that loads but lacks CreateObject gives error 127, or 0x8007007F.
  std::filesystem::copy_file(BIT7Z_NOEXPORT_LIB, Host(no_export));
  BitException no_create = Catch([&] { Bit7zLibrary lib(no_export); });
  EXPECT_STREQ(no_create.what(), "Cannot get CreateObject (error 127)");
  EXPECT_EQ(static_cast<std::uint32_t>(no_create.getErrorCode()), 0x8007007Fu);

  // Only an absolute path to a file that nobody else could have planted is
  // loaded: no search path, no link, nothing writable by others or owned by
  // another user.
  const std::wstring good = InstallCodecLibrary();
  const std::filesystem::path good_host = os::ToHostPath(good);
  std::filesystem::create_symlink(good_host, Host(L"C:\\planted\\link.dll"));
  std::filesystem::copy_file(good_host, Host(L"C:\\planted\\open.dll"));
  ::chmod(os::ToHostPath(L"C:\\planted\\open.dll").c_str(), 0646);
  std::filesystem::copy_file(good_host, Host(L"C:\\planted\\foreign.dll"));
  // Giving the file to another user id needs privileges; when chown fails, that case is skipped
  // below.
  const bool can_chown = ::chown(os::ToHostPath(L"C:\\planted\\foreign.dll").c_str(), 65534, 65534) == 0;
  struct Case {
    std::wstring path;
    std::uint32_t error;
  } refused[] = {
      {L"7za.dll", 126},
      {L"install-resources\\7za.dll", 126},
      {L"C:\\planted\\link.dll", 5},
      {L"C:\\planted\\open.dll", 5},
      {L"C:\\planted\\foreign.dll", 5},
  };
  for (const auto& c : refused) {
    if (c.path.ends_with(L"foreign.dll") && !can_chown) continue;  // needs root to make
    BitException e = Catch([&] { Bit7zLibrary lib(c.path); });
    EXPECT_EQ(std::string(e.what()), "Cannot load 7-zip library (error " + std::to_string(c.error) + ")")
        << os::WideToUtf8(c.path);
  }

  auto lib = LoadCodec();
  void* object = nullptr;
  BitException bad_class = Catch([&] {
    // No handler exists for format id 0xAB, so getting its class object fails with a nonzero code.
    lib->createCodecObject(ArchiveFormat(0xAB, L"", CompressionMethod::Copy, 0).classId(), IID_IInArchive, &object);
  });
  EXPECT_STREQ(bad_class.what(), "Cannot get class object");
  EXPECT_NE(bad_class.getErrorCode(), 0);
}

TEST(ArchiveFormatTest, FeaturesMethodsAndIds) {
  EXPECT_TRUE(FormatXz.hasFeature(FeatureHeaderEncryption));
  EXPECT_FALSE(FormatXz.hasFeature(FeatureMultipleItems));
  EXPECT_TRUE(FormatWim.hasFeature(FeatureMultipleItems));
  EXPECT_FALSE(FormatWim.hasFeature(FeatureSolid | FeatureLevel | FeatureHeaderEncryption | FeatureMethodChoice));
  for (const auto* f : {&FormatBZip2, &FormatGZip, &Format7z, &FormatTar, &FormatWim, &FormatXz, &FormatZip}) {
    // 128 is a feature bit that none of the seven formats has.
    EXPECT_FALSE(f->hasFeature(128));
  }
  auto text = [](const ArchiveFormat& f) { return os::GuidToString(f.classId()); };
  EXPECT_EQ(text(Format7z), L"{23170F69-40C1-278A-1000-000110070000}");
  // The two class ids differ only in the byte shown as 07 for 7z and EF for gzip.
  EXPECT_EQ(text(FormatGZip), L"{23170F69-40C1-278A-1000-000110EF0000}");
  // A method value with no name gives an empty string instead of an exception.
  EXPECT_EQ(MethodName(static_cast<CompressionMethod>(7)), L"");
  EXPECT_EQ(MethodName(CompressionMethod::PPMd), L"PPMd");
}

TEST(BitPropVariantTest, ReadersAcceptTheirTypesOnly) {
  BitPropVariant ui2;
  ui2.vt = VT_UI2;
  ui2.uiVal = 7;
  // getUInt32 also accepts a 16-bit value, while type() still reports UInt16.
  EXPECT_EQ(ui2.getUInt32(), 7u);
  EXPECT_EQ(ui2.type(), BitPropVariantType::UInt16);

  // reader picks the getter to call; a type mismatch throws E_FAIL (0x80004005), and an unknown vt
  // throws E_INVALIDARG (0x80070057).
  auto expect_throw = [](const BitPropVariant& v, const std::string& reader, const char* message, std::uint32_t code) {
    BitException e = Catch([&] {
      if (reader == "bool") v.getBool();
      if (reader == "string") v.getString();
      if (reader == "u32") v.getUInt32();
      if (reader == "filetime") v.getFiletime();
      if (reader == "type") v.type();
    });
    EXPECT_STREQ(e.what(), message) << reader;
    EXPECT_EQ(static_cast<std::uint32_t>(e.getErrorCode()), code) << reader;
  };
  expect_throw(BitPropVariant(std::uint64_t{5}), "u32", "BitPropVariant is not a 32-bits unsigned integer",
               0x80004005u);
  expect_throw(BitPropVariant(std::uint32_t{5}), "bool", "BitPropVariant is not a bool", 0x80004005u);
  expect_throw(BitPropVariant(true), "string", "BitPropVariant is not a string", 0x80004005u);
  expect_throw(BitPropVariant(true), "filetime", "BitPropVariant is not a FILETIME", 0x80004005u);
  BitPropVariant odd;
  odd.vt = 0x1234;
  expect_throw(odd, "type", "Property type not supported", 0x80070057u);
  // Set back to empty, so the destructor does not meet the unknown type.
  odd.vt = VT_EMPTY;

  // true is stored as -1, the all-bits-set value of a variant boolean.
  EXPECT_EQ(BitPropVariant(true).boolVal, -1);
  EXPECT_EQ(BitPropVariant(static_cast<const wchar_t*>(nullptr)).getString(), L"");
  // The length is kept, so an embedded NUL survives the round trip.
  EXPECT_EQ(BitPropVariant(std::wstring(L"a\0b", 3)).getString(), std::wstring(L"a\0b", 3));
}

TEST(BitPropVariantTest, MovingAStringLeavesTheSourceEmpty) {
  BitPropVariant source(std::wstring(L"text"));
  BitPropVariant target;
  target = std::move(source);
  EXPECT_EQ(source.bstrVal, nullptr);
  // After the move the source holds no string, so clearing it leaves it empty.
  source.clear();  // frees nothing
  EXPECT_TRUE(source.isEmpty());
  EXPECT_EQ(target.getString(), L"text");
}

TEST(BitPropVariantTest, StringsMadeBeforeTheLibraryLoadsAreFreedByIt) {
  // A string from the built-in allocator, freed through the library's.
  auto early = std::make_unique<BitPropVariant>(std::wstring(L"early"));
  auto lib = LoadCodec();
  EXPECT_EQ(early->getString(), L"early");
  early.reset();
  BitPropVariant late(std::wstring(L"late"));
  // BstrLength counts characters: four for "late".
  EXPECT_EQ(BstrLength(late.bstrVal), 4u);
}

TEST(BitExceptionTest, CodesAndMessages) {
  // FromWin32 leaves 0 as 0 and turns other codes into HRESULTs: 2 becomes 0x80070002.
  EXPECT_EQ(BitException::FromWin32(L"x", 0).getErrorCode(), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(BitException::FromWin32(L"x", 2).getErrorCode()), 0x80070002u);
  // A wide message comes out of what() as UTF-8: ü becomes C3 BC.
  EXPECT_EQ(BitException(L"ü", E_FAIL).what(), std::string("\xC3\xBC"));
  // The narrow constructor keeps the code as given, without wrapping it.
  EXPECT_EQ(BitException("narrow", 110).getErrorCode(), 110);
}

TEST(BitExceptionTest, ExceptionsAtTheCodecBoundaryMapTruthfully) {
  struct Case {
    std::function<void()> thrower;
    HRESULT expected;
    const wchar_t* message;
  } cases[] = {
      {[] { throw BitException("Cannot open archive file 'x'", 110); }, static_cast<HRESULT>(0x8007006Eu),
       L"Cannot open archive file 'x'"},
      {[] { throw BitException("BitPropVariant is not a bool", E_FAIL); }, E_FAIL, L"BitPropVariant is not a bool"},
      {[] { throw std::bad_alloc(); }, E_OUTOFMEMORY, L""},
      {[] { throw std::runtime_error("boom"); }, E_ABORT, L"boom"},
  };
  for (const auto& c : cases) {
    std::wstring message;
    // E_NOTIMPL marks a case that did not throw, which then fails the comparison.
    HRESULT hr = E_NOTIMPL;
    try {
      c.thrower();
    } catch (...) {
      hr = HresultFromCurrentException(message);
    }
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(message, c.message);
  }
}

TEST(BitArchiveCreatorTest, EmptyPasswordSwitchesHeaderEncryptionOff) {
  auto lib = LoadCodec();
  BitCompressor compressor(*lib, Format7z);
  compressor.setPassword(L"secret");
  compressor.setHeaderEncryption(true);
  // Changing to another non-empty password leaves header encryption on; only an empty one turns it
  // off and undefines the password.
  compressor.setPassword(L"other");
  EXPECT_TRUE(compressor.headerEncryption());
  compressor.setPassword(L"");
  EXPECT_FALSE(compressor.headerEncryption());
  EXPECT_FALSE(compressor.isPasswordDefined());
}

TEST(BitArchiveCreatorTest, ArchivePropertiesFollowTheSettings) {
  auto lib = LoadCodec();
  // Renders each archive property as name=value; followed by ';', and writes '?' for any type the
  // switch does not cover.
  auto names = [](const BitArchiveCreator& c) {
    std::wstring out;
    for (const auto& [name, value] : c.archiveProperties()) {
      out += name + L"=";
      switch (value.type()) {
        case BitPropVariantType::Bool:
          out += value.getBool() ? L"true" : L"false";
          break;
        case BitPropVariantType::UInt32:
          out += std::to_wstring(value.getUInt32());
          break;
        case BitPropVariantType::String:
          out += value.getString();
          break;
        default:
          out += L"?";
      }
      out += L";";
    }
    return out;
  };
  BitCompressor seven(*lib, Format7z);
  // By default 7z sends level 5 and s=false, while zip sends only the level.
  EXPECT_EQ(names(seven), L"x=5;s=false;");
  BitCompressor zip(*lib, FormatZip);
  EXPECT_EQ(names(zip), L"x=5;");
  seven.setCompressionMethod(CompressionMethod::PPMd);
  seven.setDictionarySize(1048576);
  // 7z writes the method and dictionary under "0" and "0mem", zip under "m" and "mem", and the
  // size is given in bytes with a 'b' suffix.
  EXPECT_EQ(names(seven), L"x=5;0=PPMd;s=false;0mem=1048576b;");
  zip.setCompressionMethod(CompressionMethod::PPMd);
  zip.setDictionarySize(1048576);
  EXPECT_EQ(names(zip), L"x=5;m=PPMd;mem=1048576b;");
  BitCompressor tar(*lib, FormatTar);
  tar.setPassword(L"p");
  tar.setHeaderEncryption(true);
  // For tar, neither the level nor the password settings produce any property.
  EXPECT_EQ(names(tar), L"");
}
