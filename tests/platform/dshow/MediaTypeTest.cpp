// The owners of DirectShow's media types: a record filled in for the caller loses its format
// block and its object, a record allocated whole goes with them, each object released once.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>

#include "platform/dshow/DSPack.h"
#include "platform/rtl/ComObject.h"

namespace {

// An object whose releases the test counts; it lives on the stack.
class TCounted final : public TComMember<IPersist> {
 public:
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* Id) override {
    *Id = CLSID_NULL;
    return S_OK;
  }
  ULONG Refs() {
    AddRef();
    return Release();
  }
};

// A media type as a filter hands it out: the format block from the COM allocator, the object
// with a reference of the record's own.
void FillAsAFilterDoes(AM_MEDIA_TYPE& Mt, IUnknown* Object) {
  Mt.majortype = MEDIATYPE_Audio;
  Mt.subtype = MEDIASUBTYPE_PCM;
  Mt.formattype = FORMAT_WaveFormatEx;
  Mt.cbFormat = sizeof(WAVEFORMATEX);
  Mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(Mt.cbFormat));
  ZeroMemory(Mt.pbFormat, Mt.cbFormat);
  Object->AddRef();
  Mt.pUnk = Object;
}

}  // namespace

TEST(MediaType, FreeMediaTypeReleasesTheObjectOnceAndEmptiesTheRecord) {
  TCounted Object;
  const ULONG Before = Object.Refs();
  AM_MEDIA_TYPE Mt{};
  FillAsAFilterDoes(Mt, &Object);
  EXPECT_EQ(Object.Refs(), Before + 1);
  FreeMediaType(Mt);
  EXPECT_EQ(Object.Refs(), Before);
  EXPECT_EQ(Mt.pbFormat, nullptr);
  EXPECT_EQ(Mt.pUnk, nullptr);
  EXPECT_EQ(Mt.cbFormat, 0u);
  FreeMediaType(Mt);  // an empty record: nothing more is released
  EXPECT_EQ(Object.Refs(), Before);
}

TEST(MediaType, AnOwnedMediaTypeFreesTheRecordWithItsContents) {
  TCounted Object;
  const ULONG Before = Object.Refs();
  {
    TOwnedMediaType Owned;
    EXPECT_FALSE(Owned);
    AM_MEDIA_TYPE** Out = &Owned;
    *Out = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    **Out = AM_MEDIA_TYPE{};
    FillAsAFilterDoes(**Out, &Object);
    ASSERT_TRUE(Owned);
    EXPECT_EQ(Owned->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(Object.Refs(), Before + 1);
    // Filled again through the out parameter, the first record goes first.
    Out = &Owned;
    EXPECT_EQ(*Out, nullptr);
    EXPECT_EQ(Object.Refs(), Before);
    *Out = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    **Out = AM_MEDIA_TYPE{};
    FillAsAFilterDoes(**Out, &Object);
  }
  EXPECT_EQ(Object.Refs(), Before);
}
