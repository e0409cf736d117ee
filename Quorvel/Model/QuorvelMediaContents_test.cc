// The image, voice, video, file and sticker contents and their shared base.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelAudioMessageContent.h"
#include "Quorvel/Model/QuorvelFileMessageContent.h"
#include "Quorvel/Model/QuorvelImageMessageContent.h"
#include "Quorvel/Model/QuorvelJSON.h"
#include "Quorvel/Model/QuorvelLocationMessageContent.h"
#include "Quorvel/Model/QuorvelStickerMessageContent.h"
#include "Quorvel/Model/QuorvelVideoMessageContent.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/graphics/image_codec.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::uikit::CGImage;
using platform::uikit::UIImage;

// Makes a w by h picture. Only every fourth byte from index 3, the alpha, is set, so each pixel is
// opaque and its colour is left as CGImage made it.
std::shared_ptr<UIImage> Picture(int w, int h) {
  auto bitmap = std::make_shared<CGImage>(w, h);
  for (size_t i = 3; i < bitmap->rgba().size(); i += 4) bitmap->rgba()[i] = 255;
  return UIImage::imageWithCGImage(bitmap);
}

// Gives each test its own home folder and the user id "42", so saved pictures are expected under
// Documents/42 in that folder. The home variable, the user id and the thumbnail parameter source
// are shared by the whole process, which is why TearDown resets all three.
class QuorvelMediaContents : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the rest of SetUp and the test body, so no test runs with an
    // empty home path. TearDown still runs.
    ASSERT_FALSE(home_.path().empty());
    setenv("QUORVEL_HOME", home_.path().c_str(), 1);
    QuorvelNetworkService::sharedInstance().setUserId("42");
  }
  void TearDown() override {
    unsetenv("QUORVEL_HOME");
    QuorvelNetworkService::sharedInstance().setUserId(std::nullopt);
    // Only one test sets a source, but resetting it here covers that test stopping early at a
    // failed assertion.
    QuorvelIMService::sharedQuorvelIMService().setImageThumbnailParametersSource(nullptr);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = home_.path() + "/" + name;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(qtest::WriteFileText(path, bytes));
    return path;
  }
  qtest::TempDir home_{"quorvel_media"};
};

// A stored path can name a container that no longer exists. The part from Documents onward is kept
// and what comes before it is replaced by the current home. An unset path must read as empty and
// not turn into the folder itself.
TEST_F(QuorvelMediaContents, LocalPathIsReRootedAndNeverTheDocumentsFolder) {
  QuorvelFileMessageContent file;
  EXPECT_EQ(file.localPath(), "");
  // The content type and the media type are separate numbers: a file message is 5 as content and 4
  // as media.
  EXPECT_EQ(file.encode()->contentType, 5);
  auto media = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(file.encode());
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->localMediaPath, "");
  EXPECT_EQ(media->mediaType, 4);

  // Stored under an earlier container; the file now lives under the current home.
  const std::string now = home_.path() + "/Documents/42/Files/a.txt";
  std::filesystem::create_directories(home_.path() + "/Documents/42/Files");
  ASSERT_TRUE(qtest::WriteFileText(now, "a"));
  file.setLocalPath("/private/var/Containers/Data/Application/OLD/Documents/42/Files/a.txt");
  EXPECT_EQ(file.localPath(), now);

  // A received payload's path is held as it came and re-rooted on reading.
  auto payload = std::make_shared<QuorvelMediaMessagePayload>();
  payload->localMediaPath = "/x/Containers/Data/Application/OLD/Documents/42/Files/a.txt";
  payload->remoteMediaUrl = "https://files.example/a";
  QuorvelFileMessageContent received;
  received.decode(payload);
  EXPECT_EQ(received.remoteUrl, "https://files.example/a");
  EXPECT_EQ(received.localPath(), now);
}

// An image payload carries either a thumbnail parameter with the size in content, or JPEG
// thumbnail bytes in binaryContent. The three parts below cover the parameter, the bytes and
// neither.
TEST_F(QuorvelMediaContents, ImageSendsTheParameterOrAThumbnail) {
  QuorvelIMService::sharedQuorvelIMService().setImageThumbnailParametersSource(
      [] { return std::string("route-tp"); });
  QuorvelImageMessageContent image;
  // An empty parameter counts as none, so encode asks the source and sends "route-tp".
  image.thumbParameter = "";
  image.size = {800, 600};
  auto p = image.encode();
  EXPECT_EQ(p->searchableContent, "[图片]");
  EXPECT_EQ(p->binaryContent, std::nullopt);
  auto o = QuorvelJSON::objectFromText(p->content);
  EXPECT_EQ(o["tp"], "route-tp");
  EXPECT_EQ(o["w"], 800);
  EXPECT_EQ(o["h"], 600);

  QuorvelImageMessageContent back;
  back.decode(p);
  EXPECT_EQ(back.size.width, 800);
  EXPECT_EQ(back.thumbParameter, "route-tp");

  // No parameter: the thumbnail of the local file travels as JPEG.
  QuorvelIMService::sharedQuorvelIMService().setImageThumbnailParametersSource(nullptr);
  QuorvelImageMessageContent local;
  local.setLocalPath(
      WriteFile("p.png", *platform::uikit::UIImagePNGRepresentation(*Picture(600, 300))));
  auto q = local.encode();
  EXPECT_EQ(q->content, std::nullopt);
  ASSERT_TRUE(q->binaryContent);
  auto thumb = platform::uikit::ImageWithData(*q->binaryContent);
  ASSERT_NE(thumb, nullptr);
  // 600 by 300 fitted into 120 by 120 is scaled by 0.2, which gives 120 by 60.
  EXPECT_EQ(thumb->size().width, 120);
  EXPECT_EQ(thumb->size().height, 60);

  // With no parameter, file or thumbnail there is nothing to make a picture from, and encode must
  // still return a payload.
  QuorvelImageMessageContent nothing;
  EXPECT_EQ(nothing.encode()->binaryContent, std::nullopt);
}

// Absent and empty are different on decode: an absent part leaves the old value alone, a part that
// is present replaces it even when it holds nothing. The fields start with values so that the two
// outcomes can be told apart.
TEST_F(QuorvelMediaContents, ImageDecodeRules) {
  QuorvelImageMessageContent image;
  image.size = {5, 5};
  image.thumbParameter = "tp";
  image.setThumbnail(Picture(10, 10));
  auto p = std::make_shared<QuorvelMediaMessagePayload>();
  image.decode(p);  // no content, no bytes: all kept
  EXPECT_EQ(image.size.width, 5);
  EXPECT_NE(image.thumbnail(), nullptr);
  // Both parts are now present but hold nothing, so the size drops to zero and the parameter and
  // thumbnail go away.
  p->content = "{}";
  p->binaryContent = "";
  image.decode(p);
  EXPECT_EQ(image.size.width, 0);
  EXPECT_EQ(image.thumbParameter, std::nullopt);
  EXPECT_EQ(image.thumbnail(), nullptr);
}

TEST_F(QuorvelMediaContents, ReceivedThumbnailsLargerThanAThumbnailAreNone) {
  // The limit is 240 on each side, not on the area: 241 by 10 has far fewer pixels than 240 by 240
  // and is still dropped.
  struct Case {
    int width;
    int height;
    bool kept;
  } cases[] = {{240, 240, true}, {241, 10, false}, {10, 241, false}, {1000, 1000, false}};
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
    // Each size is tried as PNG and as JPEG, so the limit is shown to hold for both formats.
    for (const auto& bytes :
         {platform::uikit::UIImagePNGRepresentation(*Picture(c.width, c.height)),
          platform::uikit::UIImageJPEGRepresentation(*Picture(c.width, c.height), 0.5)}) {
      ASSERT_TRUE(bytes) << where;
      // One payload feeds all three contents, since each of them takes its thumbnail from
      // binaryContent.
      auto media = std::make_shared<QuorvelMediaMessagePayload>();
      media->binaryContent = *bytes;
      QuorvelImageMessageContent image;
      image.decode(media);
      QuorvelVideoMessageContent video;
      video.decode(media);
      QuorvelLocationMessageContent place;
      place.decode(media);
      EXPECT_EQ(image.thumbnail() != nullptr, c.kept) << where;
      EXPECT_EQ(video.thumbnail() != nullptr, c.kept) << where;
      EXPECT_EQ(place.thumbnail() != nullptr, c.kept) << where;
      if (c.kept) {
        // A thumbnail within the limit keeps its received width; it is not scaled down to 120.
        EXPECT_EQ(image.thumbnail()->size().width, c.width) << where;
      }
    }
  }
}

// 2048 by 1024 fitted into 1024 by 1024 is halved to 1024 by 512, and its thumbnail is 120 wide.
// Both pictures are alike, so only the file names can tell the two messages apart.
TEST_F(QuorvelMediaContents, ImageFromPictureIsSavedAsANewFile) {
  auto a = QuorvelImageMessageContent::init(Picture(2048, 1024));
  auto b = QuorvelImageMessageContent::init(Picture(2048, 1024));
  EXPECT_NE(a->localPath(), b->localPath());  // same millisecond: the next free name
  for (const auto& c : {a, b}) {
    // A search with rfind that may only match at position 0 is a starts-with test.
    EXPECT_EQ(c->localPath().rfind(home_.path() + "/Documents/42/IMG/img", 0), 0u);
    auto saved = platform::uikit::ImageWithContentsOfFile(c->localPath());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->size().width, 1024);
    EXPECT_EQ(c->size.height, 512);
    ASSERT_NE(c->thumbnail(), nullptr);
    EXPECT_EQ(c->thumbnail()->size().width, 120);
  }
}

TEST_F(QuorvelMediaContents, ImageFileNeverTakesANameThatIsThere) {
  using std::chrono::milliseconds;
  const uint64_t t = 1700000000123;
  // This clock moves only when told to, so every init call below starts its search at the same
  // millisecond and the exact name it ends on can be checked.
  platform::dispatch::VirtualClock clock{platform::dispatch::WallTime(milliseconds(t))};
  const std::string folder = home_.path() + "/Documents/42/IMG";
  std::filesystem::create_directories(folder);
  auto name = [&](uint64_t ms) { return folder + "/img" + std::to_string(ms) + ".jpg"; };

  // Another message's file at this millisecond stays as it was.
  ASSERT_TRUE(qtest::WriteFileText(name(t), "another message's picture"));
  auto first = QuorvelImageMessageContent::init(Picture(64, 32), clock);
  ASSERT_NE(first, nullptr);
  // The name for t is taken, so the search moves one millisecond on to t + 1.
  EXPECT_EQ(first->localPath(), name(t + 1));
  EXPECT_EQ(qtest::ReadFileText(name(t)), "another message's picture");
  EXPECT_NE(platform::uikit::ImageWithContentsOfFile(name(t + 1)), nullptr);

  // Without a picture the name is still taken, so no later picture lands
  // under the path this message keeps.
  auto nothing = QuorvelImageMessageContent::init(nullptr, clock);
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->localPath(), name(t + 2));
  auto after = QuorvelImageMessageContent::init(Picture(64, 32), clock);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->localPath(), name(t + 3));
  // The name was held by an empty file, which the later picture went past instead of filling.
  EXPECT_EQ(qtest::ReadFileText(name(t + 2)), "");

  // Every name within reach taken: no content rather than someone else's file.
  clock.Advance(milliseconds(10000));
  const uint64_t later = t + 10000;
  // Fills the 1000 names from later to later + 999. The name at later + 1000 is free, so a null
  // result shows that the search gives up before reaching it.
  for (uint64_t ms = later; ms < later + 1000; ++ms) {
    ASSERT_TRUE(qtest::WriteFileText(name(ms), "taken"));
  }
  EXPECT_EQ(QuorvelImageMessageContent::init(Picture(64, 32), clock), nullptr);
  EXPECT_EQ(qtest::ReadFileText(name(later + 999)), "taken");
}

// The duration is read from a JSON object or from text that is a whole number, sign allowed. Text
// with anything after the digits gives 0, unlike the file size, where " 42kb" gives 42. A fraction
// is cut off, so 7.9 gives 7.
TEST_F(QuorvelMediaContents, AudioDuration) {
  struct Case {
    std::optional<std::string> content;
    int64_t duration;
  } cases[] = {{R"({"duration":7})", 7},
               {"12", 12},
               {"+5", 5},
               {"-3", -3},
               {"12s", 0},
               {R"({"duration":"7"})", 0},
               {std::nullopt, 0},
               {R"({"duration":7.9})", 7}};
  for (const Case& c : cases) {
    auto p = std::make_shared<QuorvelMediaMessagePayload>();
    p->content = c.content;
    QuorvelAudioMessageContent audio;
    // Starts from a value that no case expects, so a decode that left the field alone would show
    // up.
    audio.duration = 99;
    audio.decode(p);
    EXPECT_EQ(audio.duration, c.duration) << c.content.value_or("<absent>");
  }
  // A duration of 0 is raised to 1 when the content is made; 1 and 5 stay as given.
  EXPECT_EQ(QuorvelAudioMessageContent::initWithFileURL("/a.m4a", 0)->duration, 1);
  EXPECT_EQ(QuorvelAudioMessageContent::initWithFileURL("/a.m4a", 1)->duration, 1);
  EXPECT_EQ(QuorvelAudioMessageContent::initWithFileURL("/a.m4a", 5)->duration, 5);
  auto audio = QuorvelAudioMessageContent::initWithFileURL("/a.m4a", 5);
  QuorvelAudioMessageContent back;
  back.decode(audio->encode());
  EXPECT_EQ(back.duration, 5);
  EXPECT_EQ(back.digest(nullptr), "[语音]");
}

// The name is the last part of the path and the size is the file's length in bytes. Both, and the
// path, must come through encode and decode unchanged.
TEST_F(QuorvelMediaContents, FileNameAndSize) {
  const std::string path = WriteFile("report.pdf", std::string(2048, 'x'));
  auto file = QuorvelFileMessageContent::initFromPath(path);
  EXPECT_EQ(file->name, "report.pdf");
  EXPECT_EQ(file->size, 2048);
  EXPECT_EQ(file->digest(nullptr), "[文件]:report.pdf");
  QuorvelFileMessageContent back;
  back.decode(file->encode());
  EXPECT_EQ(back.name, "report.pdf");
  EXPECT_EQ(back.size, 2048);
  EXPECT_EQ(back.localPath(), path);

  // Leading spaces and trailing letters are allowed around the size; text without leading digits
  // gives 0.
  struct Case {
    std::optional<std::string> content;
    int64_t size;
  } cases[] = {{"2048", 2048}, {" 42kb", 42}, {"kb", 0}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    auto p = std::make_shared<QuorvelMediaMessagePayload>();
    p->content = c.content;
    // The same object is reused, so the 0 for "kb" also shows that the 42 from the case before it
    // was replaced.
    back.decode(p);
    EXPECT_EQ(back.size, c.size) << c.content.value_or("<absent>");
  }
  // Without a name the digest is the label alone.
  EXPECT_EQ(QuorvelFileMessageContent().digest(nullptr), "[文件]:");
  EXPECT_EQ(QuorvelFileMessageContent::initFromPath(std::nullopt)->name, std::nullopt);
}

// A sticker keeps its size in binaryContent under "x" and "y" and leaves content absent, the
// reverse of an image sent with a parameter. Fractions must survive, as 120.5 does here.
TEST_F(QuorvelMediaContents, StickerSizeAsFloats) {
  QuorvelStickerMessageContent sticker;
  sticker.size = {120.5, 80};
  auto p = std::dynamic_pointer_cast<QuorvelMediaMessagePayload>(sticker.encode());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mediaType, 7);
  EXPECT_EQ(p->content, std::nullopt);
  auto o = QuorvelJSON::objectFromText(p->binaryContent);
  EXPECT_EQ(o["x"], 120.5);

  // A plain payload still gives the size.
  auto plain = std::make_shared<QuorvelMessagePayload>();
  plain->binaryContent = p->binaryContent;
  QuorvelStickerMessageContent back;
  back.decode(plain);
  EXPECT_EQ(back.size.width, 120.5);
  EXPECT_EQ(back.size.height, 80);
  back.extra = "e";
  // Unlike an absent part of an image payload, a null payload clears what the sticker held.
  back.decode(nullptr);
  EXPECT_EQ(back.size.width, 0);
  EXPECT_EQ(back.extra, std::nullopt);

  const std::string path =
      WriteFile("s.png", *platform::uikit::UIImagePNGRepresentation(*Picture(64, 32)));
  // A sticker made from a file takes its size from the picture in it.
  EXPECT_EQ(QuorvelStickerMessageContent::initFrom(path)->size.width, 64);
}

// JSON true and false count as 1 and 0 in a size. A quoted number, null, an array or an object
// counts as a missing key and gives 0.
TEST_F(QuorvelMediaContents, SizesReadBooleansAsOneAndZeroAndOtherKindsAsMissing) {
  struct Case {
    const char* first;
    const char* second;
    double width;
    double height;
  } cases[] = {
      {"true", "false", 1, 0}, {"640", "480.5", 640, 480.5}, {"\"640\"", "null", 0, 0},
      {"[1]", "{}", 0, 0},     {"false", "true", 0, 1},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.first) + ", " + c.second;
    auto image_payload = std::make_shared<QuorvelMediaMessagePayload>();
    // The case values are pasted in as raw JSON, so "\"640\"" arrives as a string and "640" as a
    // number.
    image_payload->content =
        std::string(R"({"tp":"p","w":)") + c.first + R"(,"h":)" + c.second + "}";
    QuorvelImageMessageContent image;
    image.decode(image_payload);
    EXPECT_EQ(image.size.width, c.width) << where;
    EXPECT_EQ(image.size.height, c.height) << where;

    // The same values go through the sticker's keys and binaryContent, so both decoders are held
    // to one rule.
    auto sticker_payload = std::make_shared<QuorvelMediaMessagePayload>();
    sticker_payload->binaryContent =
        std::string(R"({"x":)") + c.first + R"(,"y":)" + c.second + "}";
    QuorvelStickerMessageContent sticker;
    sticker.decode(sticker_payload);
    EXPECT_EQ(sticker.size.width, c.width) << where;
    EXPECT_EQ(sticker.size.height, c.height) << where;
  }
}

// A 40 by 30 picture is already small and must come back 40 wide, not enlarged. The path lies
// outside any Documents folder, so it is returned as given, and a video without a picture sends no
// bytes.
TEST_F(QuorvelMediaContents, VideoThumbnailTravelsAsJpeg) {
  auto video = QuorvelVideoMessageContent::contentPath("/v.mp4", Picture(40, 30));
  auto p = video->encode();
  ASSERT_TRUE(p->binaryContent);
  QuorvelVideoMessageContent back;
  back.decode(p);
  ASSERT_NE(back.thumbnail(), nullptr);
  EXPECT_EQ(back.thumbnail()->size().width, 40);
  EXPECT_EQ(back.localPath(), "/v.mp4");
  EXPECT_EQ(QuorvelVideoMessageContent().encode()->binaryContent, std::nullopt);
}

}  // namespace
