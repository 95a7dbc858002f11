/* The yardstick of the measuring bench: plain C over FreeType, the sum of
 * the hinted advances of each text's characters in one face at one pixel
 * size, loading every glyph as the Painter's measurement does. */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stddef.h>
#include <stdint.h>

static FT_Library library;
static FT_Face face;

int yardstickOpen(const char *path, int index, unsigned pixelSize) {
  if (FT_Init_FreeType(&library) != 0) return 0;
  if (FT_New_Face(library, path, index, &face) != 0) return 0;
  return FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0;
}

/* Texts here are ASCII: one byte, one character. */
int64_t yardstickWidth(const char *text, size_t length) {
  int64_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    FT_UInt glyph = FT_Get_Char_Index(face, (unsigned char)text[i]);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) continue;
    sum += (face->glyph->advance.x + 32) >> 6;
  }
  return sum;
}
