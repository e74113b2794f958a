# Third-party libraries, all from Debian's packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
# libjpeg (libjpeg62-turbo-dev): the pixel size of a picture before its upload.
find_package(JPEG REQUIRED)

# ICU (libicu-dev): the composed character sequences and line breaks of text in UTF-16 units.
find_package(ICU REQUIRED COMPONENTS uc i18n)
add_library(zm_dep_icu INTERFACE)
target_link_libraries(zm_dep_icu INTERFACE ICU::i18n ICU::uc)

# The drawing of layers and text (platform/quartz): cairo (libcairo2-dev), pango over cairo
# (libpango1.0-dev) with fontconfig, libpng (libpng-dev); JPEG through libjpeg above. The golden
# pictures of the tests use the DejaVu fonts (fonts-dejavu-core).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZM_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo fontconfig)
find_package(PNG REQUIRED)
add_library(zm_dep_pangocairo INTERFACE)
target_link_libraries(zm_dep_pangocairo INTERFACE PkgConfig::ZM_PANGOCAIRO)

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(zm_dep_tinyxml INTERFACE)
target_include_directories(zm_dep_tinyxml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(zm_dep_tinyxml INTERFACE ${TINYXML_LIBRARY})

# minizip (libminizip-dev): the zip archives of the diagnostic reports (platform/archive).
find_path(MINIZIP_INCLUDE_DIR minizip/zip.h REQUIRED)
find_library(MINIZIP_LIBRARY minizip REQUIRED)
add_library(zm_dep_minizip INTERFACE)
target_include_directories(zm_dep_minizip INTERFACE ${MINIZIP_INCLUDE_DIR})
target_link_libraries(zm_dep_minizip INTERFACE ${MINIZIP_LIBRARY} ZLIB::ZLIB)

# SQLite (libsqlite3-dev): the phone book's local database.
find_package(SQLite3 REQUIRED)
add_library(zm_dep_sqlite3 INTERFACE)
target_link_libraries(zm_dep_sqlite3 INTERFACE SQLite::SQLite3)

find_path(MBEDTLS_INCLUDE_DIR mbedtls/des.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(zm_dep_mbedcrypto INTERFACE)
target_include_directories(zm_dep_mbedcrypto INTERFACE ${MBEDTLS_INCLUDE_DIR})
target_link_libraries(zm_dep_mbedcrypto INTERFACE ${MBEDCRYPTO_LIBRARY})

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(zm_dep_rapidjson INTERFACE)
target_include_directories(zm_dep_rapidjson INTERFACE ${RAPIDJSON_INCLUDE_DIR})

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(zm_dep_httplib INTERFACE)
target_include_directories(zm_dep_httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(zm_dep_httplib INTERFACE ${HTTPLIB_LIBRARY} Threads::Threads)

# libX11's region functions (no display needed): the RFB core's regions.
find_path(X11REGION_INCLUDE_DIR X11/Xregion.h REQUIRED)
find_library(X11_LIBRARY X11 REQUIRED)
add_library(zm_dep_x11 INTERFACE)
target_include_directories(zm_dep_x11 INTERFACE ${X11REGION_INCLUDE_DIR})
target_link_libraries(zm_dep_x11 INTERFACE ${X11_LIBRARY})

# libyuv: the video module's pixel-format converter (and a yardstick of the RFB pixel benchmark).
find_path(YUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(YUV_LIBRARY yuv REQUIRED)
add_library(zm_dep_yuv INTERFACE)
target_include_directories(zm_dep_yuv INTERFACE ${YUV_INCLUDE_DIR})
target_link_libraries(zm_dep_yuv INTERFACE ${YUV_LIBRARY})

# The video codecs behind the codec plug-ins (third/VCodecWrapper): libx264 (libx264-dev), the H.264
# encoder; libavcodec and libavutil (libavcodec-dev, libavutil-dev), the H.264, H.265, WMV9, VP8
# and VP9 decoders and the encoder by name that stands in for the hardware ones (the tests also
# make their H.265, VP8 and VP9 streams with its libx265 and libvpx encoders); OpenH264
# (libopenh264-dev), the scalable H.264 encoder and decoder.
find_path(X264_INCLUDE_DIR x264.h REQUIRED)
find_library(X264_LIBRARY x264 REQUIRED)
add_library(zm_dep_x264 INTERFACE)
target_include_directories(zm_dep_x264 INTERFACE ${X264_INCLUDE_DIR})
target_link_libraries(zm_dep_x264 INTERFACE ${X264_LIBRARY})
find_path(AVCODEC_INCLUDE_DIR libavcodec/avcodec.h REQUIRED)
find_library(AVCODEC_LIBRARY avcodec REQUIRED)
find_library(AVUTIL_LIBRARY avutil REQUIRED)
add_library(zm_dep_avcodec INTERFACE)
target_include_directories(zm_dep_avcodec INTERFACE ${AVCODEC_INCLUDE_DIR})
target_link_libraries(zm_dep_avcodec INTERFACE ${AVCODEC_LIBRARY} ${AVUTIL_LIBRARY})
# libswscale (libswscale-dev): the software decoder's conversion of decoded pictures; libavformat
# (libavformat-dev, tests only): opens the movie files of the file-based H.264 encoder as a
# reader of such files would.
find_library(SWSCALE_LIBRARY swscale REQUIRED)
add_library(zm_dep_swscale INTERFACE)
target_link_libraries(zm_dep_swscale INTERFACE ${SWSCALE_LIBRARY} zm_dep_avcodec)
find_library(AVFORMAT_LIBRARY avformat REQUIRED)
add_library(zm_dep_avformat INTERFACE)
target_link_libraries(zm_dep_avformat INTERFACE ${AVFORMAT_LIBRARY} zm_dep_avcodec)
find_path(OPENH264_INCLUDE_DIR wels/codec_api.h REQUIRED)
find_library(OPENH264_LIBRARY openh264 REQUIRED)
add_library(zm_dep_openh264 INTERFACE)
target_include_directories(zm_dep_openh264 INTERFACE ${OPENH264_INCLUDE_DIR})
target_link_libraries(zm_dep_openh264 INTERFACE ${OPENH264_LIBRARY})

# Sample-rate conversion of the audio format converter.
find_path(RESAMPLE_INCLUDE_DIR libresample.h REQUIRED)
find_library(RESAMPLE_LIBRARY resample REQUIRED)
add_library(zm_dep_resample INTERFACE)
target_include_directories(zm_dep_resample INTERFACE ${RESAMPLE_INCLUDE_DIR})
target_link_libraries(zm_dep_resample INTERFACE ${RESAMPLE_LIBRARY})

# Voice codecs: Opus (encoder and decoder) and the AMR-WB decoder.
find_path(OPUS_INCLUDE_DIR opus/opus.h REQUIRED)
find_library(OPUS_LIBRARY opus REQUIRED)
add_library(zm_dep_opus INTERFACE)
target_include_directories(zm_dep_opus INTERFACE ${OPUS_INCLUDE_DIR})
target_link_libraries(zm_dep_opus INTERFACE ${OPUS_LIBRARY})

find_path(AMRWB_INCLUDE_DIR opencore-amrwb/dec_if.h REQUIRED)
find_library(AMRWB_LIBRARY opencore-amrwb REQUIRED)
add_library(zm_dep_amrwb INTERFACE)
target_include_directories(zm_dep_amrwb INTERFACE ${AMRWB_INCLUDE_DIR})
target_link_libraries(zm_dep_amrwb INTERFACE ${AMRWB_LIBRARY})

# webrtc-audio-processing 0.3: the processing module of the echo canceller (its public header),
# and the voice activity detection functions it ships without a header; the pitch changer
# (SoundTouch, float samples).
find_library(WEBRTC_AP_LIBRARY webrtc_audio_processing REQUIRED)
find_path(WEBRTC_AP_INCLUDE_DIR webrtc/modules/audio_processing/include/audio_processing.h
  PATH_SUFFIXES webrtc_audio_processing REQUIRED)
add_library(zm_dep_webrtc_ap INTERFACE)
target_include_directories(zm_dep_webrtc_ap SYSTEM INTERFACE ${WEBRTC_AP_INCLUDE_DIR})
target_compile_definitions(zm_dep_webrtc_ap INTERFACE WEBRTC_POSIX WEBRTC_AUDIO_PROCESSING_ONLY_BUILD)
target_link_libraries(zm_dep_webrtc_ap INTERFACE ${WEBRTC_AP_LIBRARY})

# libsndfile: WAV files read and written by the headless audio I/O (platform/audio).
find_path(SNDFILE_INCLUDE_DIR sndfile.h REQUIRED)
find_library(SNDFILE_LIBRARY sndfile REQUIRED)
add_library(zm_dep_sndfile INTERFACE)
target_include_directories(zm_dep_sndfile INTERFACE ${SNDFILE_INCLUDE_DIR})
target_link_libraries(zm_dep_sndfile INTERFACE ${SNDFILE_LIBRARY})

# FFTW: the yardstick of the howling detector's FFT benchmark (bench/howl only).
find_path(FFTW_INCLUDE_DIR fftw3.h REQUIRED)
find_library(FFTW_LIBRARY fftw3 REQUIRED)
add_library(zm_dep_fftw INTERFACE)
target_include_directories(zm_dep_fftw SYSTEM INTERFACE ${FFTW_INCLUDE_DIR})
target_link_libraries(zm_dep_fftw INTERFACE ${FFTW_LIBRARY})

find_path(SOUNDTOUCH_INCLUDE_DIR soundtouch/SoundTouch.h REQUIRED)
find_library(SOUNDTOUCH_LIBRARY SoundTouch REQUIRED)
add_library(zm_dep_soundtouch INTERFACE)
target_include_directories(zm_dep_soundtouch INTERFACE ${SOUNDTOUCH_INCLUDE_DIR})
target_link_libraries(zm_dep_soundtouch INTERFACE ${SOUNDTOUCH_LIBRARY})

if(ZM_BUILD_TESTS OR ZM_BUILD_BENCH)
  # An AMR-WB encoder, only to make the frames the decoder's tests and benchmark feed it.
  find_path(AMRWBENC_INCLUDE_DIR vo-amrwbenc/enc_if.h REQUIRED)
  find_library(AMRWBENC_LIBRARY vo-amrwbenc REQUIRED)
  add_library(zm_dep_amrwbenc INTERFACE)
  target_include_directories(zm_dep_amrwbenc INTERFACE ${AMRWBENC_INCLUDE_DIR})
  target_link_libraries(zm_dep_amrwbenc INTERFACE ${AMRWBENC_LIBRARY})
endif()

if(ZM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Peers of the RFB interoperation tests, nothing else: libvncclient (libvncserver-dev) connects
  # to our server; Xtigervnc (tigervnc-standalone-server) serves our client; tigervncpasswd
  # (tigervnc-tools) makes password files. A test whose peer is missing skips with the reason.
  find_path(VNCCLIENT_INCLUDE_DIR rfb/rfbclient.h)
  find_library(VNCCLIENT_LIBRARY vncclient)
  if(VNCCLIENT_INCLUDE_DIR AND VNCCLIENT_LIBRARY)
    add_library(zm_dep_vncclient INTERFACE)
    target_include_directories(zm_dep_vncclient INTERFACE ${VNCCLIENT_INCLUDE_DIR})
    target_link_libraries(zm_dep_vncclient INTERFACE ${VNCCLIENT_LIBRARY})
  endif()
  find_program(XTIGERVNC_PROGRAM Xtigervnc)
  find_program(TIGERVNCPASSWD_PROGRAM tigervncpasswd)
endif()
if(ZM_BUILD_TESTS OR ZM_BUILD_BENCH)
  # libvncserver (libvncserver-dev): an in-process server that our RFB client views in the
  # interoperation tests, and the yardstick of the RFB encodings benchmark; nothing else.
  find_path(VNCSERVER_INCLUDE_DIR rfb/rfb.h)
  find_library(VNCSERVER_LIBRARY vncserver)
  if(VNCSERVER_INCLUDE_DIR AND VNCSERVER_LIBRARY)
    add_library(zm_dep_vncserver INTERFACE)
    target_include_directories(zm_dep_vncserver INTERFACE ${VNCSERVER_INCLUDE_DIR})
    target_link_libraries(zm_dep_vncserver INTERFACE ${VNCSERVER_LIBRARY})
  endif()
endif()
if(ZM_BUILD_TESTS OR ZM_BUILD_BENCH)
  # Intel ISA-L's erasure coding: the oracle of the FEC codec's tests and the yardstick of its
  # benchmark, nothing else.
  find_path(ISAL_INCLUDE_DIR isa-l/erasure_code.h REQUIRED)
  find_library(ISAL_LIBRARY isal REQUIRED)
  add_library(zm_dep_isal INTERFACE)
  target_include_directories(zm_dep_isal INTERFACE ${ISAL_INCLUDE_DIR})
  target_link_libraries(zm_dep_isal INTERFACE ${ISAL_LIBRARY})
endif()
if(ZM_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # pixman: a yardstick of the RFB pixel benchmark, nothing else.
  find_path(PIXMAN_INCLUDE_DIR pixman.h PATH_SUFFIXES pixman-1 REQUIRED)
  find_library(PIXMAN_LIBRARY pixman-1 REQUIRED)
  add_library(zm_dep_pixman INTERFACE)
  target_include_directories(zm_dep_pixman INTERFACE ${PIXMAN_INCLUDE_DIR})
  target_link_libraries(zm_dep_pixman INTERFACE ${PIXMAN_LIBRARY})
  # speexdsp's resampler and jitter buffer: yardsticks of the audio conversion and jitter
  # buffer benchmarks, nothing else.
  find_path(SPEEXDSP_INCLUDE_DIR speex/speex_resampler.h REQUIRED)
  find_library(SPEEXDSP_LIBRARY speexdsp REQUIRED)
  add_library(zm_dep_speexdsp INTERFACE)
  target_include_directories(zm_dep_speexdsp INTERFACE ${SPEEXDSP_INCLUDE_DIR})
  target_link_libraries(zm_dep_speexdsp INTERFACE ${SPEEXDSP_LIBRARY})
endif()

# OpenGL ES without a display (platform/gl): EGL (libegl-dev) on Mesa's surfaceless platform
# (runtime libegl-mesa0, with llvmpipe from libgl1-mesa-dri) and OpenGL ES 2/3 (libgles-dev).
pkg_check_modules(ZM_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(ZM_GLES REQUIRED IMPORTED_TARGET glesv2)
add_library(zm_dep_egl INTERFACE)
target_link_libraries(zm_dep_egl INTERFACE PkgConfig::ZM_EGL)
add_library(zm_dep_gles INTERFACE)
target_link_libraries(zm_dep_gles INTERFACE PkgConfig::ZM_GLES)

# SDL2 (libsdl2-dev), optional: the shell's window (platform/shell SdlPresenter) and its smoke
# test, which runs under Xvfb (xvfb, xauth) where xvfb-run is found. Without SDL2 the shell
# builds headless only. fonts-wqy-microhei lets the window show Chinese texts.
pkg_check_modules(ZM_SDL2 IMPORTED_TARGET sdl2)
if(ZM_SDL2_FOUND)
  add_library(zm_dep_sdl2 INTERFACE)
  target_link_libraries(zm_dep_sdl2 INTERFACE PkgConfig::ZM_SDL2)
  target_compile_definitions(zm_dep_sdl2 INTERFACE ZM_HAVE_SDL2=1)
else()
  message(STATUS "SDL2 not found: the shell's window is not built (headless only)")
endif()

# lld (package lld): not a library; the sanitizer builds link with it when it is installed
# (cmake/ZmBuildSpeed.cmake, option ZM_LLD), and with the default linker when it is not.

# Duktape (package duktape-dev): its single-file source, compiled into the web view stand-in
# (platform/webkit) with options of its own.
find_path(DUKTAPE_SOURCE_DIR duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH)
if(NOT DUKTAPE_SOURCE_DIR)
  message(FATAL_ERROR "Duktape's source (package duktape-dev, /usr/share/duktape/duktape.c) was not found")
endif()
