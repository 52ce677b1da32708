/*
 * Turns a 32-bit platform status code into a text for logs. A binary search over a fixed table,
 * kept in ascending code order, answers the known sentences; any other code is shown either as
 * four quoted characters or as a signed decimal number. The table is constant data that is never
 * changed at run time, so calls need no setup and no order. Each answer is a fresh heap copy made
 * with strdup, never a pointer into the table, so callers free every result the same way.
 */
#include "platform/status/ZelOsStatus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "floor/ZelModule.h"

// Declares this file's module by its title and dependency list, given as a JSON text.
ZEL_MODULE(ZelOsStatus, "{\"title\":\"ZelOsStatus\",\"dependencies\":[\"CoreFoundation.framework\"]}")

namespace {

// One row of the table: a status code and its sentence. Rows are compared only by their code,
// never by their text.
struct StatusText
{
    // Signed, so the negative service codes sort below zero and the large positive four-character
    // codes above it; the binary search relies on exactly this order.
    int32_t code;
    // A string literal, which the getter copies rather than hands out.
    const char *text;
};

// Code signing, application launch and registration, video buffer and display link, file,
// display services, and device and hardware (four-character) codes, in ascending order.
const StatusText statusTexts[] = {
    {-67072, "unimplemented code signing feature"},
    {-67071, "invalid API object reference"},
    {-67070, "invalid or inappropriate API flag(s) specified"},
    {-67069, "a required pointer argument was NULL"},
    {-67068, "cannot find code object on disk"},
    {-67067, "cannot locate guests using this attribute set"},
    {-67066, "given attribute values are invalid"},
    {-67065, "host has no guest with the requested attributes"},
    {-67064, "ambiguous guest specification (host has multiple guests with these attribute values)"},
    {-67063, "code identity has been invalidated"},
    {-67062, "code object is not signed at all"},
    {-67061, "invalid signature (code or signature have been modified)"},
    {-67060, "the code cannot be read by the verifier (file system permissions etc.)"},
    {-67059, "unsupported type or version of signature"},
    {-67058, "a required plist file or resource is malformed"},
    {-67057, "resources are present but not sealed by signature"},
    {-67056, "code has no resources but signature indicates they must be present"},
    {-67055, "the sealed resource directory is invalid"},
    {-67054, "a sealed resource is missing or invalid"},
    {-67053, "invalid resource specification rule(s)"},
    {-67052, "invalid or corrupted code requirement(s)"},
    {-67051, "unsupported type or version of code requirement(s)"},
    {-67050, "code failed to satisfy specified code requirement(s)"},
    {-67049, "object file format unrecognized, invalid, or unsuitable"},
    {-67048, "internal error in Code Signing subsystem"},
    {-67047, "code rejected its host"},
    {-67046, "attempt to specify guest of code that is not a host"},
    {-67045, "invalid or unsupported format for signature"},
    {-67044, "host protocol violation - absolute guest path required"},
    {-67043, "host protocol violation - contradictory hosting modes"},
    {-67042, "host protocol violation - operation not allowed with/for a dedicated guest"},
    {-67041, "host protocol violation - proxy hosting not engaged"},
    {-67040, "host protocol violation - invalid guest state change request"},
    {-67039, "host protocol violation - the given guest is not a guest of the given host"},
    {-67037, "operation inapplicable or not supported for this type of code"},
    {-67036, "signature too large to embed (size limitation of on-disk representation)"},
    {-67035, "host protocol violation - invalid guest hash"},
    {-67034, "the code on disk does not match what is running"},
    {-67033, "permission to use a database denied"},
    {-67032, "cannot access a database"},
    {-67031, "host returned invalid or inconsistent guest attributes"},
    {-67030, "invalid Info.plist (plist or signature have been modified)"},
    {-67029, "the code has no main executable file"},
    {-67028, "bundle format unrecognized, invalid, or unsuitable"},
    {-67027, "no matches for search or update operation"},
    {-67026, "File created by an AppSandbox, exec/open not allowed"},
    {-67025, "presented data is out of date"},
    {-67024, "a system database or file is corrupt"},
    {-67023, "invalid resource directory (directory or signature have been modified)"},
    {-67022, "nested code is unsigned"},
    {-67021, "nested code is modified or invalid"},
    {-67020, "monitor callback returned invalid value"},
    {-67019, "the codesign_allocate helper tool cannot be found or used"},
    {-67018, "vetoed"},
    {-67017, "library validation flag cannot be used with an i386 binary"},
    {-67016, "unsupported resource found (something not a directory, file or symlink)"},
    {-67015, "the main executable or Info.plist must be a regular file (no symlinks, etc.)"},
    {-67014, "unsealed contents present in the bundle root"},
    {-67013, "resource envelope is obsolete (custom omit rules)"},
    {-67012, ".DS_Store files cannot be a symlink "},
    {-67011, "bundle format is ambiguous (could be app or framework)"},
    {-67010, "main executable failed strict validation"},
    {-67009, "embedded framework contains modified or invalid version"},
    {-67008, "unsealed contents present in the root directory of an embedded framework"},
    {-67007, "resource envelope is obsolete (version 1 signature)"},
    {-67006, "operation was terminated by explicit cancellation"},
    {-10829, "The app cannot run simultaneously in two different sessions"},
    {-10828, "The Classic environment was required but is not available"},
    {-10827, "The executable is missing"},
    {-10826, "User doesn't have permission to launch the app (managed networks)"},
    {-10825, "The app cannot run on the current OS version"},
    {-10824, "The item contains no registration info"},
    {-10823, "The extension visibility on this item cannot be changed"},
    {-10822, "The server process (registration and recent items) is not available"},
    {-10821, "The app does not support this scheme"},
    {-10820, "One or more documents are of types (and/or one or more URLs are of schemes) not supported by the target application"},
    {-10819, "Not registered"},
    {-10818, "Attempted to launch an already launching application"},
    {-10817, "Data error"},
    {-10816, "Data too old"},
    {-10815, "Don't know anything about the type of the item"},
    {-10814, "Application not found (e.g., no application claims the file)"},
    {-10813, "Data unavailable (e.g., no kind string)"},
    {-10812, "Not initialized"},
    {-10811, "Item needs to be an application, but is not"},
    {-10810, "Unexpected internal error"},
    {-10666, "Objective-C garbage collection is no longer supported"},
    {-10665, "The Rosetta environment was required not available"},
    {-10664, "The app is incompatible with the current OS"},
    {-10663, "The attribute is not settable"},
    {-10662, "An item attribute value could not be found with the specified name"},
    {-10661, "No compatible executable was found"},
    {-10660, "The app cannot be run when inside a Trash folder"},
    {-6692, "A scan hasn't completely traversed the CVBufferPool due to a concurrent operation. The client can retry the scan."},
    {-6691, "A CVBufferPool cannot be created with the given attributes."},
    {-6690, "The allocation for the buffer pool failed. Most likely because of lack of resources. Check if your parameters are in range."},
    {-6689, "The allocation request failed because it would have exceeded a specified allocation threshold (see kCVPixelBufferPoolAllocationThresholdKey)."},
    {-6684, "The Buffer cannot be used with Metal as either its size, pixelformat or attributes are not supported by Metal."},
    {-6683, "The Buffer cannot be used with OpenGL as either its size, pixelformat or attributes are not supported by OpenGL."},
    {-6682, "A CVBuffer cannot be created with the given attributes."},
    {-6681, "The requested size (most likely too big) is not supported for the CVBuffer type."},
    {-6680, "The requested pixelformat is not supported for the CVBuffer type."},
    {-6673, "The output callback is not set."},
    {-6672, "The CVDisplayLink has not been started."},
    {-6671, "The CVDisplayLink is already started and running."},
    {-6670, "A CVDisplayLink cannot be created for the given DisplayRef."},
    {-6663, "Unsupported."},
    {-6662, "The allocation for a buffer or buffer pool failed. Most likely because of lack of resources."},
    {-6661, "At least one of the arguments passed in is not valid. Either out of range or the wrong type."},
    {-43, "File not found"},
    {-37, "Bad file name"},
    {1000, "Failure."},
    {1001, "Illegal argument."},
    {1002, "Invalid connection."},
    {1003, "Invalid context."},
    {1004, "Cannot complete."},
    {1006, "Not implemented."},
    {1007, "Range check."},
    {1008, "Type check."},
    {1010, "Invalid operation."},
    {1011, "None available."},
    {560100710, "Not enough buffer space."},
    {560226676, "The CMIOStream doesn't support the requested format."},
    {560227702, "The CMIODeviceID passed to the function doesn't map to a valid CMIODevice."},
    {560492391, "The requested operation can't be completed because the process doesn't have permission."},
    {560947818, "The CMIOObjectID passed to the function doesn't map to a valid CMIOObject."},
    {561211770, "An improperly sized buffer was provided when accessing the data of a property."},
    {561214578, "The CMIODeviceID passed to the function doesn't map to a valid CMIOStream."},
    {561214580, "Codec state error."},
    {1684369017, "The function call failed because because access been suspended by the system."},
    {1852797029, "The requested operation couldn't be completed."},
    {1920298528, "The function call requires that the hardware be stopped but it isn't."},
    {1937010544, "The function call requires that the hardware be running but it isn't."},
    {1970171760, "The device doesn't support the requested operation."},
    {2003329396, "The function call failed while doing something that doesn't provide any error messages."},
    {2003332927, "The object doesn't know about the property at the given address."},
};

}  // namespace

extern "C" {

// Tries three forms in a fixed order: a table row, then four printable bytes, then decimal.
// Because the table comes first, a code that has a row is never shown as characters, even when all
// of its bytes print.
char *ZelOsStatus_getText(int32_t status)
{
    // lower_bound needs the rows in strictly ascending code order; a row put out of order may
    // never be found, and its code would then fall through to the generic forms. The search
    // answers the first row whose code is not below the status: -43 lands on the -43 row, while
    // -42 lands on the -37 row and fails the test below.
    auto found = std::lower_bound(std::begin(statusTexts), std::end(statusTexts), status,
                                  [](const StatusText &entry, int32_t code) { return entry.code < code; });
    // The end check covers codes above the largest row, and the equality test sends a near miss on
    // to the fallback forms.
    if (found != std::end(statusTexts) && found->code == status)
        return strdup(found->text);

    // Twelve bytes fit the longest result: INT32_MIN in decimal, -2147483648, is eleven characters
    // plus the NUL. A quoted code needs only seven.
    char text[12];
    // Converting to unsigned makes the right shifts well defined for negative codes and keeps each
    // byte from 0 to 255.
    uint32_t bits = uint32_t(status);
    // Most significant byte first, so the code 0x41424344 (1094861636) reads as 'ABCD'.
    unsigned char bytes[4] = {(unsigned char)(bits >> 24), (unsigned char)(bits >> 16), (unsigned char)(bits >> 8),
                              (unsigned char)bits};
    // isprint follows the current locale and is given unsigned char values, so a byte above 127
    // counts only where that locale prints it. A code with any zero or control byte, such as 0,
    // takes the decimal form, and so does -1 in the C locale.
    if (std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char c) { return isprint(c) != 0; }))
        snprintf(text, sizeof text, "'%c%c%c%c'", bytes[0], bytes[1], bytes[2], bytes[3]);
    else
        snprintf(text, sizeof text, "%d", status);
    // strdup answers null when memory runs out, and the caller then gets null rather than a text.
    return strdup(text);
}
}
