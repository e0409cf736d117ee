// Inside the media library: Qt Multimedia's FFmpeg backend is the one chosen
// (unless the environment names another) before any media object is made.
// Its decoders read AAC and the usual video files with no further plugins,
// where the GStreamer backend needs a set of plugins per format.
#ifndef PLATFORM_MEDIA_MEDIA_BACKEND_H_
#define PLATFORM_MEDIA_MEDIA_BACKEND_H_

namespace platform::media {

// Also makes the toolkit when there is none. Main thread.
void EnsureMediaBackend();

}  // namespace platform::media

#endif  // PLATFORM_MEDIA_MEDIA_BACKEND_H_
