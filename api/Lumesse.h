// Lumesse: face beautification of NV21 camera frames.
//
// This is the whole interface a host application needs. One `Lumesse` object serves one camera: it
// tracks faces across preview frames and retouches them with light effects, and retouches stills
// with the full effects. Every frame is processed in place.
//
// Call order
//   1. Construct. Nothing is read yet.
//   2. initialize()             loads the still detector and landmark models.
//   3. setPreview(w, h)         before or after initialize(); again whenever the preview size changes.
//                               Each call drops the tracked faces and reloads the tracker's models.
//   4. setCapture(w, h, o)      before the first still.
//   5. setProperty(...)         for each effect (all are off until set).
//   6. runPreview(frame)        per preview frame, then the three getPreviewFace... queries.
//      runCapture(frame)        per still.
//   7. release()                frees the models and returns every setting to its default; after a
//                               new initialize() the host sets sizes, orientation and levels again.
//   8. Destroy. This frees everything, whether or not release() was called.
//
// Frame layout (NV21)
//   A Y plane of width x height bytes, row stride = width, followed by an interleaved chroma plane
//   of width x height / 2 bytes, V first, then U. No row padding. The frame must hold
//   width x height x 3 / 2 bytes; it is borrowed for the call only. Faces are searched for at any
//   size, but the effects need an even width and height: with an odd size, a frame in which an
//   effect would run is refused (false, frame untouched, a log line).
//
// Orientation codes (where the tops of the faces point in the delivered frame)
//   0 left, 1 up (upright, the default), 2 right, 3 down.
//   Preview frames need no code: the tracker turns its search through all four until it finds a
//   face. A still is searched in the orientation of the preview faces when there are any (with 0
//   and 2 exchanged when CAMERA_MIRROR is set), otherwise in the orientation given to setCapture().
//
// Levels
//   Each effect runs for a level of 1..8 (8 strongest). 0, negative values and values above 8 mean
//   off; setProperty() stores any value as given.
//
// Failures
//   No method throws. Refusals return false with the frame untouched and write a line to the log
//   under the tag "Lumesse", with these exceptions: runPreview() and runCapture() refuse silently
//   when the library is not initialised, and runCapture() also when no frame is given or when the
//   first preview face has no landmarks yet (so no orientation to search the still in).
//   runPreview() also needs setPreview() (again after release()); a missing tracker or frame is
//   logged. A still without setCapture() finds no face and returns true. A missing model file makes
//   initialize() or setPreview() fail. When memory for a working copy or a work buffer cannot be
//   had, the frame is refused and the next call tries again.
//
// Threads
//   Calls on one object must be serialised by the host. Different objects may preview on different
//   threads at the same time. Only one runCapture() may run in the whole process at any time, even
//   on different objects: a still's worker threads use process-wide records. All of a still's work
//   is done, and its worker threads joined, before runCapture() returns. Parts of that work also run
//   on threads that the library starts at the first still and keeps, idle between stills, until the
//   process ends: at most seven, or one fewer than the cores where there are more.
#pragma once

#include <memory>

#ifndef LUMESSE_EXPORT
#define LUMESSE_EXPORT __attribute__((visibility("default")))
#endif

// Selects an effect level for setProperty() and getProperty().
enum BeautyProperty {
  BEAUTY_SKIN_SMOOTHING = 0,
  BEAUTY_SKIN_BRIGHTENING = 1,  // brightening and eye contrast, stills only
  BEAUTY_EYE_ENLARGEMENT = 2,
  BEAUTY_FACE_SLIMMING = 3,
  BEAUTY_SKIN_COLOR = 4,
};

// Selects a camera value for setProperty().
enum CameraProperty {
  CAMERA_RESERVED_0 = 0,  // stored, not used
  CAMERA_RESERVED_1 = 1,  // stored, not used
  CAMERA_MIRROR = 2,      // non-zero: a front camera whose stills are mirrored against the preview
};

class LUMESSE_EXPORT Lumesse {
 public:
  Lumesse();
  ~Lumesse();
  Lumesse(const Lumesse&) = delete;
  Lumesse& operator=(const Lumesse&) = delete;

  // Loads the still face detector (up to ten faces) and the landmark models. False, with a log
  // line, when a model cannot be read or the object is already initialised.
  bool initialize();

  // Frees the models and returns sizes, orientation, levels and camera values to their defaults
  // (an object that was never initialised keeps the tracker that setPreview() set up, but not its
  // preview size). Always true. The face count then reads -1, but the boxes and points of the last
  // preview frame stay readable through getPreviewFacePosition() and getPreviewFaceLandmark().
  bool release();

  // Sets the preview size and (re)initialises the face tracker for up to three faces. False for a
  // size below 1 or too large (each side at most 65535, and width x height x 4 within 31 bits), or
  // when the tracker's models cannot be read.
  bool setPreview(int width, int height);

  // Sets the still size and the orientation used when no preview face gives one. False, storing
  // nothing, for a size below 1 or too large, or an orientation outside 0..3.
  bool setCapture(int width, int height, int orientation);

  void setProperty(BeautyProperty property, int level);
  void setProperty(CameraProperty property, int value);
  // The stored level, or 0 for a property outside the five effects.
  int getProperty(BeautyProperty property);

  // Tracks faces in one preview frame (preview size) and retouches them. True when the frame was
  // processed, also when no face is found (the frame is then untouched).
  bool runPreview(unsigned char* frame);

  // Finds up to ten frontal faces in one still (capture size) and retouches them. Profiles are left
  // alone. True when the still was processed, also when no face is found.
  bool runCapture(unsigned char* frame);

  // Faces of the last preview frame: -1 while not initialised (before initialize(), after
  // release()), else 0..3.
  int getPreviewFaceCount();
  // The square box of face `index` (0..9; an index past the count reads as zeros). Nothing is
  // written for another index.
  void getPreviewFacePosition(int index, int& left, int& top, int& right, int& bottom);
  // 25 points of face `index` into xs[0..24] and ys[0..24]: jaw (9), eyes (8), nose and mouth (8).
  // Nothing is written for an index outside 0..count-1.
  void getPreviewFaceLandmark(int index, int* xs, int* ys);

 private:
  struct impl;
  std::unique_ptr<impl> mImpl;
};
