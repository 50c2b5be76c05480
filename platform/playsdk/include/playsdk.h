/* Lumora player SDK stand-in: decoding ports over FFmpeg with the PlayApi_ entry points.
 * Results named "bool" are int: non-zero for success. Ports are 0..PLAYAPI_MAX_PORTS-1. */
#ifndef LUMORA_PLAYSDK_H
#define LUMORA_PLAYSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAYAPI_EXPORT __attribute__((visibility("default")))

#define PLAYAPI_MAX_PORTS 256

/* InputData data types: the header type is accepted and ignored; every other type carries frames of
 * our stream format (platform/mediacommon/FRAMES.md), in pieces of any size. */
#define PLAYAPI_DATA_HEADER 1
#define PLAYAPI_DATA_STREAM 2
#define PLAYAPI_DATA_AUDIO 3

/* OpenStreamEx / SetStreamOpenMode modes. */
#define PLAYAPI_MODE_REALTIME 0 /* live: pictures as they come, small jitter buffer */
#define PLAYAPI_MODE_FILE 1     /* recorded stream: paced by timestamps at the sender's speed */

/* CatchPic picture types. */
#define PLAYAPI_PIC_JPEG 0
#define PLAYAPI_PIC_BMP 1

/* StartDataRecord file types (Config.ini [Storage] Record). */
#define PLAYAPI_RECORD_RAW 0
#define PLAYAPI_RECORD_AVI 1
#define PLAYAPI_RECORD_MP4 2

/* QueryInfo codes. */
#define PLAYAPI_QUERY_PICTURE_TIME 1  /* six int32: year, month, day, hour, minute, second (local time) */
#define PLAYAPI_QUERY_PICTURE_COUNT 2 /* int32: pictures delivered since open */
#define PLAYAPI_QUERY_AUDIO_SAMPLES 3 /* int32: audio samples decoded while sound was on */
#define PLAYAPI_QUERY_DROPPED 4       /* int32: pictures dropped (damage, lost data, full buffer) */
#define PLAYAPI_QUERY_DECODER_OPEN 5  /* int32: 1 when a video decoder is open (streams open one ahead) */
#define PLAYAPI_QUERY_HELD_BACK 6     /* int32: pictures that waited for their time since open */
#define PLAYAPI_QUERY_DECODER_WARM 7  /* int32: 1 when the decoder came warm from a port closed before */
/* int32: 1 when the data record could not write its file (a full disk, a lost drive): it took no
 * picture since, and its file, closed at once, plays up to the failure. Cleared by StopDataRecord. */
#define PLAYAPI_QUERY_RECORD_FAILED 8
/* int32: how far a file's open got (PLAYAPI_OPEN_). The open runs on the port's own thread: OpenFileEx
   only checks that the file is there. */
#define PLAYAPI_QUERY_OPEN_STATE 9
#define PLAYAPI_OPEN_OPENING 0 /* not read yet */
#define PLAYAPI_OPEN_PLAYING 1 /* playing from the start while the rest of its index is read */
#define PLAYAPI_OPEN_INDEXED 2 /* the whole index read: seeks and the position work */
/* Failed: the file cannot be played, for the reason named. */
#define PLAYAPI_OPEN_FAILED_MISSING (-1)
#define PLAYAPI_OPEN_FAILED_UNREADABLE (-2)
#define PLAYAPI_OPEN_FAILED_NOT_RECORDING (-3)
#define PLAYAPI_OPEN_FAILED_NO_VIDEO (-4)
#define PLAYAPI_OPEN_FAILED_NO_PICTURES (-5)
#define PLAYAPI_OPEN_FAILED_TOO_LONG (-6)

/* GetBufferValue / ResetBuffer kinds. */
#define PLAYAPI_BUF_SOURCE_BYTES 1  /* bytes of stream data waiting to be decoded */
#define PLAYAPI_BUF_SOURCE_FRAMES 2 /* frames waiting to be decoded */
#define PLAYAPI_BUF_PICTURES 3      /* decoded pictures waiting to be shown (0 or 1) */

/* SetParam codes. */
#define PLAYAPI_PARAM_DISPLAY_MODE 10    /* value 0, 1 or 2; kept, no effect (we draw nothing) */
#define PLAYAPI_PARAM_DISPLAY_BLOCK 11   /* pointer to a 256-byte block; kept, no effect */
#define PLAYAPI_PARAM_DECODE_PASSWORD 20 /* pointer to a zero-terminated password; null clears it */
/* value 1: the decoded-frame callback gets PLAYAPI_FRAME_PICTURE (the decoder's planes by reference,
 * no copy); 0 (the default): PLAYAPI_FRAME_I420. Kept for the port, like the colour values. */
#define PLAYAPI_PARAM_PICTURE_BY_REFERENCE 21

/* Colour values: 0..128, 64 = unchanged. Volume: 0..65535. */
#define PLAYAPI_COLOR_NEUTRAL 64

/* Decoded picture: data is one contiguous I420 picture (Y w*h, then U and V w/2*h/2 each), length
 * w*h*3/2. kind is PLAYAPI_FRAME_I420; stamp is the low 32 bits of the picture time in ms. Called on
 * the port's decode thread; data is valid only during the call. */
#define PLAYAPI_FRAME_I420 3
/* Decoded picture by reference (after SetParam PLAYAPI_PARAM_PICTURE_BY_REFERENCE): data points to a
 * PlayApiPicture, length is its size. Its planes are valid during the call; keep() returns a picture
 * whose planes stay valid and unchanged until it is given to release() (any thread, once each; null
 * when out of memory). Pictures kept must be released before the library is unloaded. */
#define PLAYAPI_FRAME_PICTURE 4
typedef struct PlayApiPicture PlayApiPicture;
struct PlayApiPicture
{
    const unsigned char* plane[3]; /* Y, U, V of 4:2:0: U and V have (width/2) x (height/2) samples */
    int stride[3];                 /* bytes from one row to the next, per plane */
    int width, height;             /* even */
    PlayApiPicture* (*keep)(const PlayApiPicture* picture);
    void (*release)(PlayApiPicture* picture);
    void* owner; /* the library's */
};
typedef void (*PlayApiFrameCallback)(int port, const unsigned char* data, int length, int width, int height, int kind,
                                     int stamp, void* user);
/* Protected stream without the right password: value is the stream's key check value. */
typedef void (*PlayApiDecodePasswordCallback)(int port, int value, void* user);
/* End of a file, or an end mark in a recorded stream, after the last picture was shown. The receiver
 * may stop, close and reopen the same port from inside. */
typedef void (*PlayApiFileEndCallback)(int port, void* user);
/* Captured microphone audio: PCM buffers of the length asked for, on a capture thread. */
typedef void (*PlayApiAudioCaptureCallback)(const void* data, int length, void* user);
/* The two-value callback of OpenFileEx; never called (file end goes through SetFileEndCallBack). */
typedef void (*PlayApiFileRefCallback)(int port, void* user);

PLAYAPI_EXPORT int PlayApi_InitDDraw(int value);
PLAYAPI_EXPORT int PlayApi_SetStreamOpenMode(int port, int mode);
PLAYAPI_EXPORT int PlayApi_OpenStream(int port, const unsigned char* header, int headerLength, int bufferSize);
PLAYAPI_EXPORT int PlayApi_OpenStreamEx(int port, int bufferSize, int mode, PlayApiFrameCallback callback, int reserved,
                                        void* user);
PLAYAPI_EXPORT int PlayApi_CloseStream(int port);
PLAYAPI_EXPORT int PlayApi_OpenFile(int port, const char* path);
PLAYAPI_EXPORT int PlayApi_OpenFileEx(int port, const char* path, PlayApiFileRefCallback refCallback,
                                      PlayApiFrameCallback callback, void* user);
PLAYAPI_EXPORT int PlayApi_CloseFile(int port);
PLAYAPI_EXPORT int PlayApi_StartPlay(int port, intptr_t displayTarget);
PLAYAPI_EXPORT int PlayApi_StopPlay(int port);
PLAYAPI_EXPORT int PlayApi_PlayFast(int port);
PLAYAPI_EXPORT int PlayApi_PlaySlow(int port);
PLAYAPI_EXPORT int PlayApi_PlayPause(int port, int pause);
PLAYAPI_EXPORT int PlayApi_PlayOneByOneForhead(int port);
PLAYAPI_EXPORT int PlayApi_PlayOneByOneBack(int port);
PLAYAPI_EXPORT float PlayApi_GetPlayPos(int port);
PLAYAPI_EXPORT int PlayApi_SetPlayPos(int port, float position);
PLAYAPI_EXPORT int PlayApi_PlaySound(int port);
PLAYAPI_EXPORT int PlayApi_StopSoundShare(int port);
PLAYAPI_EXPORT int PlayApi_StopSound(void);
PLAYAPI_EXPORT int PlayApi_InputData(int port, const unsigned char* data, int length, int dataType);
PLAYAPI_EXPORT int PlayApi_OpenAudioRecord(PlayApiAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                                           int bufferLength, int reserved, void* user);
PLAYAPI_EXPORT int PlayApi_CloseAudioRecord(void);
PLAYAPI_EXPORT int PlayApi_SetDisplayCallBack(int port, void* callback, void* user);
PLAYAPI_EXPORT int PlayApi_CatchPic(int port, const char* path, int pictureType);
PLAYAPI_EXPORT int PlayApi_SetColor(int port, int region, int brightness, int contrast, int saturation, int hue);
PLAYAPI_EXPORT int PlayApi_GetColor(int port, int region, int* brightness, int* contrast, int* saturation, int* hue);
PLAYAPI_EXPORT int PlayApi_GetBufferValue(int port, int kind);
PLAYAPI_EXPORT int PlayApi_GetSourceBufferRemain(int port);
PLAYAPI_EXPORT int PlayApi_ResetBuffer(int port, int kind);
PLAYAPI_EXPORT int PlayApi_ResetSourceBuffer(int port);
PLAYAPI_EXPORT int PlayApi_RefreshPlay(int port);
PLAYAPI_EXPORT int PlayApi_QueryInfo(int port, int code, void* buffer, int bufferLength, int* returnedLength);
PLAYAPI_EXPORT int PlayApi_GetH265(int port);
PLAYAPI_EXPORT int PlayApi_StartDataRecord(int port, const char* path, int fileType);
PLAYAPI_EXPORT int PlayApi_StopDataRecord(int port);
PLAYAPI_EXPORT int PlayApi_SetFileRefCallBack(int port, void* callback, void* user);
PLAYAPI_EXPORT int PlayApi_SetFileEndCallBack(int port, PlayApiFileEndCallback callback, void* user);
PLAYAPI_EXPORT int PlayApi_SetVolume(int port, int volume);
PLAYAPI_EXPORT int PlayApi_GetVolume(int port);
PLAYAPI_EXPORT int PlayApi_SetDisplayBuf(int port, int count);
PLAYAPI_EXPORT int PlayApi_SetParam(int port, int code, intptr_t value);
PLAYAPI_EXPORT int PlayApi_SetNeedDecodePasswordCallbackFun(int port, PlayApiDecodePasswordCallback callback,
                                                            void* user);

#ifdef __cplusplus
}
#endif

#endif
