/*
 * Node class zel.image.fetch: declares a text `url` input and an image output. On each event it
 * stores in the output whatever ZelImage_get returns for the URL, with no checks of its own. A
 * NULL URL or a failed load is therefore passed through as the loader gives it.
 */
#include "library/ZelImageGet.h"
#include "node/zel.image/zel.image.h"

// The metadata lists ZelImageGet as a dependency, which is the library the event function calls.
ZEL_NODE_MODULE(zel_image_fetch, "node/zel.image/zel.image.fetch",
                "{ \"title\" : \"Fetch Image\", \"keywords\" : [ \"download\", \"open\", \"load\", \"import\", "
                "\"http\", \"url\", \"file\", \"get\", \"read\", \"photograph\", \"picture\", \"bitmap\", "
                "\"texture\", \"icon\", \"png\", \"jpeg\", \"jpg\", \"gif\", \"bmp\", \"OpenEXR\", \"exr\", "
                "\"ilm\", \"hdr\", \"high\", \"dynamic\", \"range\", \"pct\", \"psd\", \"Photoshop\", \"raw\", "
                "\"cr2\", \"dng\", \"dcr\", \"nef\", \"raf\", \"mos\", \"kdc\", \"tiff\", \"Targa\", \"tga\", "
                "\"WebP\" ], \"version\" : \"2.0.0\", \"dependencies\" : [ \"ZelImageGet\" ], \"node\" : { "
                "\"exampleCompositions\" : [ \"DisplayImage.zel\" ] } }")

ZEL_NODE_CLASS(zel_image_fetch, "zel.image.fetch", ZelNodeFunction_nodeEvent, ZEL_IN("url", "ZelText"),
               ZEL_OUT("image", "ZelImage"))

void zel_image_fetch__nodeEvent(ZelText url, ZelImage *image)
{
    *image = ZelImage_get(url);
}
