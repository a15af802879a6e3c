// Scene descriptions shared by the reader tests, the sample program, the fuzz seeds and the
// benchmark generator. Everything here is built with the SceneWriter; nothing is stored as bytes.
#pragma once

#include "SceneWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

// The version text of a format version ("2.10" ... "2.50"), as an exporter writes it from 2.13 on.
std::string VersionTextOf(int32_t version);

// An uncompressed 24-bit TGA image of w x h pixels with a brick-like pattern: a small real image.
std::vector<uint8_t> MakeTga(int width, int height);

// A small scene that fills every section the version has: four shaders of all kinds, a texture with
// a real image, Shader Internal records with and without their parts, Shader C4D lists (2.20 on),
// three classes (types 1, 4, 7), two stories, two layers, three elements (one placed, two without
// placement), eight points, a quad, a triangle, a pentagon and a two-corner polygon with matching
// Uvw records, lights and cameras (with a camera set from 2.20 on). Every index is valid and the
// file stays near one kilobyte, so that every prefix of it can be read in a test.
SceneDesc SmallScene(int32_t version, bool doublePrecision = true, bool longStrings = true);

// The sample building: two stories, walls, slabs and a gable roof, windows, doors and furniture
// placed several times under the same names, lamps with parameter lists (a gradient through
// "LightGRRGB" and a photometric file), cameras in a set and the view camera "ACCamera_0".
SceneDesc HouseScene();

// The same building written as a 2.10 file: lights and cameras name Point records.
SceneDesc HouseScene210();

// A large generated scene for benchmarks: about `polygons` polygons (quads, pentagons and hexagons)
// over a grid of points, with UVs and `elements` elements.
SceneDesc LargeScene(int32_t polygons, int32_t elements, bool doublePrecision);

// A new element on the first layer, class and story with one quad in a new shader.
void AddElement(SceneDesc& scene, const char* shader);

}  // namespace vtest
