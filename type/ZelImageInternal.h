#pragma once
// Inside the image module: the registry of live images, which the pointer form of image JSON is
// checked against. Only the image's own code (and its tests) include this.
#include "type/ZelImage.h"

/// Every image made is live until it is freed.
void ZelImage_addLive(ZelImage image);
void ZelImage_removeLive(ZelImage image);

/// For a pointer form being written: retains the image and counts the reference as the form's.
void ZelImage_retainForPointerForm(ZelImage image);

/// For a pointer form being read: whether `image` is a live image of this process; when it is,
/// the reader gets one reference to hand to the JSON: one a written form counted, or else a new
/// one. An address that is no live image answers false and is never dereferenced.
bool ZelImage_claimForPointerForm(ZelImage image);
