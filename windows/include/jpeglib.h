// JUCE includes jpeglib.h inside its own jpeglibNamespace and then names
// jpeglibNamespace::boolean. On Windows, libjpeg-turbo's jconfig.h takes the
// `boolean` that MinGW's rpcndr.h has already declared globally (unsigned char,
// the type the library is built with) and declares none itself, so the
// namespace needs the global one brought in.
#include_next <jpeglib.h>
#ifdef __RPCNDR_H__
using ::boolean;
#endif
