/*
 * Builds the skin image table and the application icon entry, each pairing an embedded GIF array
 * with its byte count.
 */
#include "images/SkinImages.h"

// Generated at build time by reswrap from the committed GIFs.
#include "ImageData.h"

// sizeof of the generated array gives its whole byte count, so each size comes from the data
// itself.
#define TARNWICK_IMAGE(name) ImageData{name, sizeof(name)}

// Position n must hold the image of skin index n: callers and skinHoverIndex reach an image only
// by its position here.
const ImageData skinImageData[skinImageCount] = {
    TARNWICK_IMAGE(skin00_gif), TARNWICK_IMAGE(skin01_gif), TARNWICK_IMAGE(skin02_gif),
    TARNWICK_IMAGE(skin03_gif), TARNWICK_IMAGE(skin04_gif), TARNWICK_IMAGE(skin05_gif),
    TARNWICK_IMAGE(skin06_gif), TARNWICK_IMAGE(skin07_gif), TARNWICK_IMAGE(skin08_gif),
    TARNWICK_IMAGE(skin09_gif), TARNWICK_IMAGE(skin10_gif), TARNWICK_IMAGE(skin11_gif),
    TARNWICK_IMAGE(skin12_gif), TARNWICK_IMAGE(skin13_gif), TARNWICK_IMAGE(skin14_gif),
    TARNWICK_IMAGE(skin15_gif), TARNWICK_IMAGE(skin16_gif), TARNWICK_IMAGE(skin17_gif),
    TARNWICK_IMAGE(skin18_gif), TARNWICK_IMAGE(skin19_gif), TARNWICK_IMAGE(skin20_gif),
    TARNWICK_IMAGE(skin21_gif), TARNWICK_IMAGE(skin22_gif), TARNWICK_IMAGE(skin23_gif),
    TARNWICK_IMAGE(skin24_gif), TARNWICK_IMAGE(skin25_gif),
};

const ImageData appIconData = TARNWICK_IMAGE(appicon_gif);

#undef TARNWICK_IMAGE
