// The importer's tags: the settings tag's parameters written and read back, its Init defaults, its
// description with the two static texts and every parameter disabled, and the no-sort tag.
#include <gtest/gtest.h>

#include "dialog_test_support.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Tags.h"

namespace {

using dialog_test::DifferentFields;
using dialog_test::MakeDifferent;

// Allocates the tag inside the started module's context so the module's own tag code runs for it.
class TagsTest : public ::testing::Test {
 protected:
  dialog_test::StartedModule module;
  // Returns null when the allocation fails; every test asserts on it before use.
  BaseTag* NewTag(Int32 type) {
    BaseTag* tag = nullptr;
    module.InModule([&] { tag = BaseTag::Alloc(type); });
    return tag;
  }
};

// WriteSettingsToTag stores every tagged setting plus file information and offset, and
// ReadSettingsFromTag returns the same settings.
TEST_F(TagsTest, ASettingsTagWrittenAndReadBackGivesTheSameSettings) {
  BaseTag* tag = NewTag(ID_VORPA_TAG);
  ASSERT_NE(tag, nullptr);
  ImportSettings written;
  MakeDifferent(written);
  ImportSettings loaderSettings;
  Loader loader(loaderSettings, nullptr);
  dialog_test::ApplyHeader(loader, dialog_test::Header{});

  VorpaTag vt;
  ASSERT_TRUE(vt.WriteSettingsToTag(tag, written, Filename("/projects/house/House.VORPA"),
                                    Vector(1.5, -2.5, 3.25), loader.versionText,
                                    loader.headerText2));
  const BaseContainer* data = tag->GetDataInstance();
  EXPECT_EQ(data->GetString(VORPATAG_VERSION_TEXT), String("2.50"));
  // The path is split into the folder and the file name.
  EXPECT_EQ(data->GetString(VORPATAG_FOLDER), String("/projects/house"));
  EXPECT_EQ(data->GetString(VORPATAG_FILE_NAME), String("House.VORPA"));
  EXPECT_EQ(data->GetString(VORPATAG_HEADER_TEXT), String("Project A"));
  // The cycle values are stored as base + index.
  EXPECT_EQ(data->GetInt32(30208), 30290 + written.nestedMode);
  EXPECT_EQ(data->GetInt32(30302), 30390 + written.projection);
  EXPECT_EQ(data->GetInt32(30511), 30580 + written.unitIndex);
  EXPECT_EQ(data->GetDataPointer(30304)->GetType(), DA_FILENAME);
  EXPECT_EQ(data->GetFloat(VORPATAG_OFFSET_X), 1.5);
  EXPECT_EQ(data->GetFloat(VORPATAG_OFFSET_Y), -2.5);
  EXPECT_EQ(data->GetFloat(VORPATAG_OFFSET_Z), 3.25);

  ImportSettings read;
  ASSERT_TRUE(vt.ReadSettingsFromTag(tag, read));
  // Every field that has a tag id compares equal after the round trip.
  EXPECT_TRUE(
      DifferentFields(written, read, [](const SettingField& f) { return f.tagId != 0; }).empty());
  // Settings the tag does not hold keep the defaults of the reading record.
  EXPECT_EQ(
      DifferentFields(read, ImportSettings(), [](const SettingField& f) { return f.tagId == 0; }),
      std::vector<std::string>{});
  BaseTag::Free(tag);
}

// Init gives the cycle parameters their first valid value and the texture path; reading such a tag
// yields defaults except for use materials.
TEST_F(TagsTest, ATagMadeByHandReadsBackAsTheDefaults) {
  BaseTag* tag = NewTag(ID_VORPA_TAG);
  ASSERT_NE(tag, nullptr);
  const BaseContainer* data = tag->GetDataInstance();
  // Init leaves the file information and four settings without a value.
  for (Int32 id : {30102, 30104, 30106, 30108, 30209, 30211, 30212, VORPATAG_USE_MATERIALS})
    EXPECT_EQ(data->GetDataPointer(id), nullptr) << id;
  EXPECT_EQ(data->GetInt32(30208), 30290);
  // Cycle defaults as base + index: 30290 + 0, 30390 + 6 and 30580 + 2.
  EXPECT_EQ(data->GetInt32(30302), 30396);
  EXPECT_EQ(data->GetInt32(30511), 30582);
  EXPECT_EQ(data->GetFilename(30304), Filename("tex"));
  // The -1.0 fallback would be returned for an absent entry, so 0.0 shows Init stores the value.
  EXPECT_EQ(data->GetFloat(30705, -1.0), 0.0);

  ImportSettings read;
  // Starting from non-default values shows that reading overwrites every tagged field, not only
  // those that happen to match.
  MakeDifferent(read);
  VorpaTag vt;
  ASSERT_TRUE(vt.ReadSettingsFromTag(tag, read));
  const ImportSettings defaults;
  EXPECT_TRUE(DifferentFields(read, defaults, [](const SettingField& f) {
                return f.tagId != 0 && f.tagId != VORPATAG_USE_MATERIALS;
              }).empty());
  // A tag without "Use materials" (one written before it was stored) leaves the reader's choice.
  ASSERT_NE(read.useMaterials, defaults.useMaterials);
  BaseTag::Free(tag);
}

// The description adds the static banner texts and shows each of the 48 parameters disabled.
TEST_F(TagsTest, TheAttributeManagerShowsTheBannerAndEveryParameterDisabled) {
  BaseTag* tag = NewTag(ID_VORPA_TAG);
  ASSERT_NE(tag, nullptr);
  vorpa::host::ShownDescription shown = vorpa::host::ShowDescription(tag);
  ASSERT_TRUE(shown.ok);
  EXPECT_TRUE(!!(shown.flags & DESCFLAGS_DESC::LOADED));
  const vorpa::host::ShownParameter* banner = shown.Find(VORPATAG_BANNER_1);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->dtype, DTYPE_STATICTEXT);
  EXPECT_EQ(banner->name, "Vorpa importer for Cinema4D v2.62");
  EXPECT_EQ(banner->group, VORPATAG_BANNER_1);
  ASSERT_NE(shown.Find(VORPATAG_BANNER_2), nullptr);
  EXPECT_FALSE(shown.Find(VORPATAG_BANNER_2)->name.empty());
  EXPECT_EQ(shown.parameters.size(), 48u);
  for (const vorpa::host::ShownParameter& p : shown.parameters) EXPECT_FALSE(p.enabled) << p.id;
  EXPECT_EQ(shown.Find(30208)->value.GetInt32(), 30290);

  // Asked for one parameter only the other static text is not added.
  const DescID one{DescLevel(VORPATAG_BANNER_2)};
  shown = vorpa::host::ShowDescription(tag, &one);
  EXPECT_TRUE(shown.ok);
  EXPECT_EQ(shown.Find(VORPATAG_BANNER_1), nullptr);
  EXPECT_NE(shown.Find(VORPATAG_BANNER_2), nullptr);

  // A description that refuses the static text: answered true at once, without the LOADED flag.
  vorpa::host::InjectFault(vorpa::host::Fault::DescriptionParameter, std::string("30002"));
  shown = vorpa::host::ShowDescription(tag);
  EXPECT_TRUE(shown.ok);
  EXPECT_FALSE(!!(shown.flags & DESCFLAGS_DESC::LOADED));
  EXPECT_EQ(shown.Find(VORPATAG_BANNER_2), nullptr);
  // A missing description: false.
  vorpa::host::InjectFault(vorpa::host::Fault::MissingDescription, std::string("1027290"));
  EXPECT_FALSE(vorpa::host::ShowDescription(tag).ok);
  BaseTag::Free(tag);
}

// The no-sort tag starts with keep children on and its one parameter enabled; the two marker tags
// hold no data and describe no parameters.
TEST_F(TagsTest, TheNoSortTagStartsOnAndTheMarkersHaveNoParameters) {
  BaseTag* sort = NewTag(ID_VORPA_SORTTAG);
  ASSERT_NE(sort, nullptr);
  EXPECT_TRUE(sort->GetDataInstance()->GetBool(SORTTAG_KEEP_CHILDREN));
  vorpa::host::ShownDescription shown = vorpa::host::ShowDescription(sort);
  EXPECT_TRUE(shown.ok);
  EXPECT_TRUE(!!(shown.flags & DESCFLAGS_DESC::LOADED));
  ASSERT_EQ(shown.parameters.size(), 1u);
  EXPECT_TRUE(shown.parameters[0].enabled);
  // A missing description for the no-sort tag makes the description call fail.
  vorpa::host::InjectFault(vorpa::host::Fault::MissingDescription, std::string("1028663"));
  EXPECT_FALSE(vorpa::host::ShowDescription(sort).ok);
  BaseTag::Free(sort);

  for (Int32 type : {ID_VORPA_NEWNULLTAG, ID_VORPA_UPDATETAG}) {
    BaseTag* marker = NewTag(type);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetDataInstance()->GetCount(), 0);
    shown = vorpa::host::ShowDescription(marker);
    EXPECT_TRUE(shown.ok);
    EXPECT_TRUE(shown.parameters.empty());
    BaseTag::Free(marker);
  }
}

}  // namespace
