/*
 * Holds the interface texts in English and Finnish and looks them up by dotted key. A caller picks
 * a table by language id with textTable(), which falls back to English, then asks text() for a
 * key, which falls back to the key itself, so neither lookup fails outright. Both tables are built
 * on first use, are shared by every caller and are only read afterwards. hasTextTable() gives the
 * strict answer that textTable() hides, and the settings use it to reject a stored language that
 * has no table.
 */
#include "editor/state/Texts.h"

#include <algorithm>
#include <array>

#include "editor/base/JsonText.h"
#include "editor/base/Log.h"

namespace ridgemere {
namespace {

// Function-local, so that the tables exist before any static initialiser asks for them.
const TextTable& english() {
    // Long texts are split into adjacent literals that the compiler joins with nothing in between,
    // so the space between two words has to stand inside one of the pieces. Names in braces and
    // the marks %1 and %2 are places for values; text() returns them unfilled, so their spelling
    // is part of the contract with the code that fills them. The rows under "heightmap.problems"
    // and "project.problems" start in lower case and have no full stop, because they are worded to
    // end a sentence such as "was not written: {problem}."
    static const TextTable table{
        "en",
        "English",
        {
            {"_id", "en"},
            {"_name", "English"},
            {"true", "Enabled"},
            {"false", "Disabled"},
            {"hotkey", "Hotkey"},
            {"information.headers.basics", "Basics"},
            {"information.headers.geometry", "Geometry"},
            {"information.fields.name", "Project name"},
            {"information.fields.geometrySize", "Terrain size"},
            {"information.fields.geometryGridSize", "Terrain grid size"},
            {"information.descriptions.geometrySize",
             "How wide and long the terrain is. You can think of the values in meters."},
            {"information.descriptions.geometryGridSize",
             "Determines the size of a grid cell. Try to choose the largest acceptable value to "
             "ensure performance."},
            {"information.descriptions.chunks", "Chunks"},
            {"information.descriptions.vertices", "Vertices"},
            {"information.descriptions.triangles", "Triangles"},
            {"information.progress.buildingTerrain", "Building the terrain"},
            {"toolbar.information", "Information"},
            {"toolbar.modifyTerrainGeometry", "Geometry"},
            {"toolbar.modifyTerrainTextures", "Textures"},
            {"toolbar.modifyTerrainEntities", "Entities"},
            {"toolbar.saveLoad", "Save/Load"},
            {"toolbar.browse", "Browse"},
            {"toolbar.importExport", "Import/Export"},
            {"toolbar.scene", "Scene"},
            {"toolbar.settings", "Settings"},
            {"geometry.headers.sculpting", "Sculpting"},
            {"geometry.headers.materials", "Visualizing"},
            {"geometry.fields.chiselEffect", "Chisel effect"},
            {"geometry.fields.chiselType", "Chisel type"},
            {"geometry.fields.chiselSize", "Chisel size"},
            {"geometry.fields.chiselHardness", "Chisel hardness"},
            {"geometry.fields.chiselStrength", "Chisel strength"},
            {"geometry.fields.chiselRotation", "Chisel rotation"},
            {"geometry.fields.xAxis", "Affect on x-axis"},
            {"geometry.fields.yAxis", "Affect on y-axis"},
            {"geometry.fields.zAxis", "Affect on z-axis"},
            {"geometry.fields.softEdge", "Soft edge"},
            {"geometry.options.chiselEffect.rise", "Rise"},
            {"geometry.options.chiselEffect.lower", "Lower"},
            {"geometry.options.chiselEffect.ramp", "Ramp"},
            {"geometry.options.chiselEffect.smoothen", "Smoothen (average)"},
            {"geometry.options.chiselEffect.flatten", "Flatten (median)"},
            {"geometry.options.chiselType.sphere", "Sphere"},
            {"geometry.options.chiselType.cube", "Cube"},
            {"geometry.options.environment", "Reactive environment material"},
            {"geometry.options.matcap", "Self-lit MatCap"},
            {"settings.headers.video", "Video"},
            {"settings.headers.interface", "Interface"},
            {"settings.headers.movement", "Movement"},
            {"settings.fields.renderScale", "Resolution scaling"},
            {"settings.fields.toneMappingExposure", "Tone mapping exposure"},
            {"settings.fields.language", "Language"},
            {"settings.fields.skybox", "Skybox"},
            {"settings.fields.grid", "Grid"},
            {"settings.fields.sunIntensity", "Sun intensity"},
            {"settings.fields.sunHeight", "Sun height"},
            {"settings.fields.ctrlToApply", "Hold ctrl to apply"},
            {"settings.fields.ctrlToMove", "Hold ctrl to move"},
            {"scene.headers.sky", "Sky"},
            {"scene.headers.visualization", "Visualization"},
            {"scene.fields.skybox", "Skybox"},
            {"scene.fields.sunIntensity", "Sun intensity"},
            {"scene.fields.sunHeight", "Sun height"},
            {"scene.fields.materialType", "Material"},
            {"scene.fields.material", "Material"},
            {"scene.fields.flatShading", "Flat shading"},
            {"scene.fields.wireframe", "Wireframe"},
            {"scene.descriptions.wireframe",
             "Shows the triangles as they are drawn: far or flat parts of the terrain are drawn "
             "with fewer, larger triangles, so long as the difference stays under a pixel. "
             "Sculpting and export always use every triangle."},
            {"importExport.headers.import", "Import"},
            {"importExport.headers.export", "Export"},
            {"importExport.fields.import", "Import file"},
            {"importExport.fields.export", "Export file"},
            {"importExport.actions.cancel", "Cancel"},
            {"importExport.actions.backToTerrain", "Back to the terrain"},
            {"importExport.notices.importShown",
             "\u201c{file}\u201d is shown in place of the terrain."},
            {"importExport.notices.terrainFirst",
             "The terrain is back in view: press again to undo or redo on it."},
            {"importExport.fileChooser.choose", "Choose File"},
            {"importExport.fileChooser.none", "No file chosen"},
            {"importExport.progress.exporting", "Exporting"},
            {"importExport.progress.importing", "Importing"},
            {"importExport.notices.exportFailed", "The terrain could not be exported."},
            {"importExport.notices.saveFailed", "The file could not be saved."},
            {"importExport.notices.importUnreadable", "\u201c{file}\u201d could not be read."},
            {"importExport.refusals.damaged",
             "\u201c{file}\u201d is damaged or uses something this editor cannot read."},
            {"importExport.refusals.notGltf", "\u201c{file}\u201d is not a glTF file."},
            {"importExport.refusals.version",
             "\u201c{file}\u201d is glTF {version}; only glTF 2.0 can be imported."},
            {"importExport.refusals.missingFile",
             "\u201c{file}\u201d needs the file \u201c{name}\u201d, which is not in its folder."},
            {"importExport.refusals.outsideFolder",
             "\u201c{file}\u201d refers to \u201c{name}\u201d, outside its own folder; only files "
             "beside it are read."},
            {"importExport.refusals.missingObject",
             "\u201c{file}\u201d refers to {object}, which it does not contain."},
            {"importExport.refusals.badIndex",
             "In \u201c{file}\u201d, {object} uses vertex {value} at index {index}, but it has "
             "only {count} vertices."},
            {"importExport.refusals.shortData",
             "In \u201c{file}\u201d, {object} is shorter than the data read from it."},
            {"importExport.refusals.unsupported",
             "\u201c{file}\u201d needs {feature}, which this editor cannot read."},
            {"importExport.refusals.tooLarge",
             "\u201c{file}\u201d is larger than one import may be."},
            {"importExport.refusals.badImage",
             "In \u201c{file}\u201d, {object} is damaged or not a PNG, JPEG, WebP or AVIF image."},
            {"importExport.refusals.notFinite",
             "In \u201c{file}\u201d, {object} lies at coordinates that are not finite numbers."},
            {"importExport.refusals.outOfMemory",
             "There is not enough memory to import \u201c{file}\u201d."},
            {"importExport.notices.importNoScene",
             "\u201c{file}\u201d has no scene, so there is nothing to show."},
            {"importExport.headers.heightmap", "Heightmap"},
            {"importExport.fields.heightmapHeight", "Heightmap height"},
            {"importExport.fields.exportHeightmap", "Export heightmap"},
            {"importExport.fields.importHeightmap", "Import heightmap"},
            {"importExport.fields.heightRange", "Height range of the last export"},
            {"importExport.filters.png", "PNG, 16-bit greyscale (*.png)"},
            {"importExport.filters.raw", "RAW, 16-bit little-endian (*.r16 *.raw)"},
            {"importExport.filters.exr", "OpenEXR, 32-bit float (*.exr)"},
            {"importExport.filters.gltf", "glTF 2.0 scenes (*.gltf *.glb)"},
            {"importExport.filters.all", "All files (*)"},
            {"heightmap.progress.exporting", "Exporting the heightmap"},
            {"heightmap.progress.importing", "Importing the heightmap"},
            {"heightmap.notices.exportFailed",
             "Heightmap \u201c{file}\u201d was not written: {problem}."},
            {"heightmap.notices.importFailed",
             "Heightmap \u201c{file}\u201d was not imported: {problem}."},
            {"heightmap.notices.stretched",
             "Heightmap \u201c{file}\u201d is {columns} x {rows} samples; it was stretched onto "
             "the "
             "square terrain."},
            {"heightmap.problems.unreadable", "the file cannot be read"},
            {"heightmap.problems.writeFailed", "the file could not be written"},
            {"heightmap.problems.wrongFormat", "it is not a file of the chosen format"},
            {"heightmap.problems.damaged", "the file is damaged or cut short"},
            {"heightmap.problems.tooLarge",
             "it is larger than 16,385 samples a side or than the memory allows"},
            {"heightmap.problems.badRange", "its height range text is not valid"},
            {"heightmap.problems.rawSize",
             "a RAW heightmap holds 2 x n x n bytes, n x n 16-bit samples"},
            {"heightmap.problems.notFinite", "it holds heights that are not finite numbers"},
            {"heightmap.problems.unknownChannels",
             "its channels do not tell which holds the heights"},
            {"heightmap.problems.building", "the terrain is still being built"},
            {"heightmap.problems.rebuilt", "the terrain was rebuilt while the file was read"},
            {"heightmap.problems.unexpected", "an unexpected error stopped it"},
            {"saveLoad.headers.project", "Project"},
            {"saveLoad.fields.save", "Save project"},
            {"saveLoad.fields.saveAs", "Save project as"},
            {"saveLoad.fields.open", "Open project"},
            {"project.untitled", "Untitled"},
            {"project.filter", "Ridgemere projects (*.ridgemere)"},
            {"project.unsaved.title", "Unsaved changes"},
            {"project.unsaved.question", "Save the changes to %1 before they are lost?"},
            {"project.buttons.save", "Save"},
            {"project.buttons.discard", "Discard"},
            {"project.buttons.cancel", "Cancel"},
            {"project.recovery.title", "Unsaved work found"},
            {"project.recovery.question",
             "The editor ended without saving the changes to %1. Restore the terrain as it was "
             "at %2?"},
            {"project.buttons.restore", "Restore"},
            {"project.errors.open", "The project %1 could not be opened: %2."},
            {"project.errors.save", "The project could not be saved to %1: %2."},
            {"project.problems.unreadable", "the file cannot be read"},
            {"project.problems.notADatabase", "it is not a project file"},
            {"project.problems.damaged", "the file is damaged or cut short"},
            {"project.problems.otherApplication", "it is a database of another program"},
            {"project.problems.newerVersion", "it was saved by a newer version of the editor"},
            {"project.problems.badTerrain", "its terrain size or grid is not valid"},
            {"project.problems.missingChunk", "a part of the terrain is missing"},
            {"project.problems.badChunk", "a part of the terrain is damaged or of the wrong size"},
            {"project.problems.indexOutOfRange",
             "a part of the terrain refers to points that do not exist"},
            {"project.problems.nonFinite", "the terrain holds invalid numbers"},
            {"project.problems.writeFailed", "the file could not be written"},
            {"viewport.needsOpenGl",
             "The 3D view needs OpenGL 3.3 (core profile), which is not available here."},
        },
    };
    // The table is a function-local static, so the reference stays valid after the call and every
    // call yields the same object. Callers can therefore keep the reference or a pointer to it
    // without owning anything.
    return table;
}

// Carries the same keys as english(), in the same order, which makes the two easy to compare side
// by side. Nothing here enforces that: text() searches only the table it is given and does not try
// English for a key that Finnish lacks. A key added to one table therefore has to be added to the
// other, or users of the other language see the bare dotted key and the log fills with warnings.
const TextTable& finnish() {
    static const TextTable table{
        "fi",
        "Suomi",
        {
            {"_id", "fi"},
            {"_name", "Suomi"},
            {"true", "Päällä"},
            {"false", "Pois"},
            {"hotkey", "Pikanäppäin"},
            {"information.headers.basics", "Pohjatiedot"},
            {"information.headers.geometry", "Geometria"},
            {"information.fields.name", "Projektinimi"},
            {"information.fields.geometrySize", "Maaston koko"},
            {"information.fields.geometryGridSize", "Geometrian tarkkuus"},
            {"information.descriptions.geometrySize",
             "Kuinka leveä ja pitkä maasto on. Voit ajatella arvoja metreinä."},
            {"information.descriptions.geometryGridSize",
             "Määrittää ruudukon solun koon. Pyri valitsemaan suurin hyväksyttävä arvo "
             "suorituskyvyn takaamiseksi."},
            {"information.descriptions.chunks", "Lohkot (chunks)"},
            {"information.descriptions.vertices", "Pisteet (vertices)"},
            {"information.descriptions.triangles", "Kolmiot (triangles)"},
            {"information.progress.buildingTerrain", "Rakennetaan maastoa"},
            {"toolbar.information", "Tiedot"},
            {"toolbar.modifyTerrainGeometry", "Geometria"},
            {"toolbar.modifyTerrainTextures", "Tekstuurit"},
            {"toolbar.modifyTerrainEntities", "Entiteetit"},
            {"toolbar.saveLoad", "Tallenna/Lataa"},
            {"toolbar.browse", "Selaa"},
            {"toolbar.importExport", "Tuo/Vie"},
            {"toolbar.scene", "Näkymä"},
            {"toolbar.settings", "Asetukset"},
            {"geometry.headers.sculpting", "Muotoilu"},
            {"geometry.headers.materials", "Visualisointi"},
            {"geometry.fields.chiselEffect", "Taltan vaikutus"},
            {"geometry.fields.chiselType", "Taltan tyyppi"},
            {"geometry.fields.chiselSize", "Taltan koko"},
            {"geometry.fields.chiselHardness", "Taltan kovuus"},
            {"geometry.fields.chiselStrength", "Taltan voimakkuus"},
            {"geometry.fields.chiselRotation", "Taltan kiertäminen"},
            {"geometry.fields.xAxis", "Vaikuta x-akselilla"},
            {"geometry.fields.yAxis", "Vaikuta y-akselilla"},
            {"geometry.fields.zAxis", "Vaikuta z-akselilla"},
            {"geometry.fields.softEdge", "Pehmeä reuna"},
            {"geometry.options.chiselEffect.rise", "Nosta"},
            {"geometry.options.chiselEffect.lower", "Laske"},
            {"geometry.options.chiselEffect.ramp", "Luiskaa"},
            {"geometry.options.chiselEffect.smoothen", "Tasoita (keskiarvo)"},
            {"geometry.options.chiselEffect.flatten", "Litistä (mediaani)"},
            {"geometry.options.chiselType.sphere", "Pallo"},
            {"geometry.options.chiselType.cube", "Kuutio"},
            {"geometry.options.environment", "Reaktiivinen ympäristömateriaali"},
            {"geometry.options.matcap", "Itsevalaistuva MatCap"},
            {"settings.headers.video", "Grafiikka"},
            {"settings.headers.interface", "Käyttöliittymä"},
            {"settings.headers.movement", "Liike"},
            {"settings.fields.renderScale", "Resoluution skaalaus"},
            {"settings.fields.toneMappingExposure", "Sävyn kartoituksen valotus"},
            {"settings.fields.language", "Kieli"},
            {"settings.fields.skybox", "Taustataivas"},
            {"settings.fields.grid", "Ruudukko"},
            {"settings.fields.sunIntensity", "Auringon intensiteetti"},
            {"settings.fields.sunHeight", "Auringon korkeus"},
            {"settings.fields.ctrlToApply", "Paina ctrl vaikuttaaksesi"},
            {"settings.fields.ctrlToMove", "Paina ctrl liikkuaksesi"},
            {"scene.headers.sky", "Taivas"},
            {"scene.headers.visualization", "Visualisointi"},
            {"scene.fields.skybox", "Taustataivas"},
            {"scene.fields.sunIntensity", "Auringon intensiteetti"},
            {"scene.fields.sunHeight", "Auringon korkeus"},
            {"scene.fields.materialType", "Materiaali"},
            {"scene.fields.material", "Materiaali"},
            {"scene.fields.flatShading", "Tasainen varjostus"},
            {"scene.fields.wireframe", "Geometriaverkko"},
            {"scene.descriptions.wireframe",
             "Näyttää kolmiot sellaisina kuin ne piirretään: maaston kaukaiset tai tasaiset osat "
             "piirretään harvemmilla, suuremmilla kolmioilla, kunhan ero jää alle pikselin. "
             "Muotoilu ja vienti käyttävät aina kaikkia kolmioita."},
            {"importExport.headers.import", "Tuo"},
            {"importExport.headers.export", "Vie"},
            {"importExport.fields.import", "Tuo tiedosto"},
            {"importExport.fields.export", "Vie tiedosto"},
            {"importExport.actions.cancel", "Peruuta"},
            {"importExport.actions.backToTerrain", "Takaisin maastoon"},
            {"importExport.notices.importShown", "\u201d{file}\u201d näkyy maaston paikalla."},
            {"importExport.notices.terrainFirst",
             "Maasto on taas näkyvissä: paina uudelleen kumotaksesi tai tehdäksesi uudelleen."},
            {"importExport.fileChooser.choose", "Valitse tiedosto"},
            {"importExport.fileChooser.none", "Ei valittua tiedostoa"},
            {"importExport.progress.exporting", "Viedään"},
            {"importExport.progress.importing", "Tuodaan"},
            {"importExport.notices.exportFailed", "Maastoa ei voitu viedä."},
            {"importExport.notices.saveFailed", "Tiedostoa ei voitu tallentaa."},
            {"importExport.notices.importUnreadable",
             "Tiedostoa \u201d{file}\u201d ei voitu lukea."},
            {"importExport.refusals.damaged",
             "\u201d{file}\u201d on vioittunut tai käyttää jotain, mitä tämä editori ei osaa "
             "lukea."},
            {"importExport.refusals.notGltf", "\u201d{file}\u201d ei ole glTF-tiedosto."},
            {"importExport.refusals.version",
             "\u201d{file}\u201d on glTF {version} -tiedosto; vain glTF 2.0 -tiedostoja voi "
             "tuoda."},
            {"importExport.refusals.missingFile",
             "\u201d{file}\u201d tarvitsee tiedoston \u201d{name}\u201d, jota ei ole sen "
             "kansiossa."},
            {"importExport.refusals.outsideFolder",
             "\u201d{file}\u201d viittaa oman kansionsa ulkopuolelle (\u201d{name}\u201d); vain "
             "sen vieressä olevat tiedostot luetaan."},
            {"importExport.refusals.missingObject",
             "\u201d{file}\u201d viittaa kohteeseen {object}, jota siinä ei ole."},
            {"importExport.refusals.badIndex",
             "Tiedostossa \u201d{file}\u201d {object} käyttää indeksin {index} kohdalla kärkeä "
             "{value}, mutta kärkiä on vain {count}."},
            {"importExport.refusals.shortData",
             "Tiedostossa \u201d{file}\u201d {object} on lyhyempi kuin siitä luettava data."},
            {"importExport.refusals.unsupported",
             "\u201d{file}\u201d vaatii laajennuksen {feature}, jota tämä editori ei osaa lukea."},
            {"importExport.refusals.tooLarge",
             "\u201d{file}\u201d on suurempi kuin yksi tuonti saa olla."},
            {"importExport.refusals.badImage",
             "Tiedostossa \u201d{file}\u201d {object} on vioittunut tai ei ole PNG-, JPEG-, WebP- "
             "tai AVIF-kuva."},
            {"importExport.refusals.notFinite",
             "Tiedostossa \u201d{file}\u201d {object} on koordinaateissa, jotka eivät ole "
             "äärellisiä lukuja."},
            {"importExport.refusals.outOfMemory",
             "Muisti ei riitä tiedoston \u201d{file}\u201d tuomiseen."},
            {"importExport.notices.importNoScene",
             "Tiedostossa \u201d{file}\u201d ei ole näkymää, joten näytettävää ei ole."},
            {"importExport.headers.heightmap", "Korkeuskartta"},
            {"importExport.fields.heightmapHeight", "Korkeuskartan korkeus"},
            {"importExport.fields.exportHeightmap", "Vie korkeuskartta"},
            {"importExport.fields.importHeightmap", "Tuo korkeuskartta"},
            {"importExport.fields.heightRange", "Viimeksi viedyn kartan korkeusalue"},
            {"importExport.filters.png", "PNG, 16-bittinen harmaasävy (*.png)"},
            {"importExport.filters.raw", "RAW, 16-bittinen little-endian (*.r16 *.raw)"},
            {"importExport.filters.exr", "OpenEXR, 32-bittinen liukuluku (*.exr)"},
            {"importExport.filters.gltf", "glTF 2.0 -näkymät (*.gltf *.glb)"},
            {"importExport.filters.all", "Kaikki tiedostot (*)"},
            {"heightmap.progress.exporting", "Viedään korkeuskarttaa"},
            {"heightmap.progress.importing", "Tuodaan korkeuskarttaa"},
            {"heightmap.notices.exportFailed",
             "Korkeuskarttaa \u201d{file}\u201d ei kirjoitettu: {problem}."},
            {"heightmap.notices.importFailed",
             "Korkeuskarttaa \u201d{file}\u201d ei tuotu: {problem}."},
            {"heightmap.notices.stretched",
             "Korkeuskartassa \u201d{file}\u201d on {columns} x {rows} näytettä; se venytettiin "
             "neliön muotoiseen maastoon."},
            {"heightmap.problems.unreadable", "tiedostoa ei voi lukea"},
            {"heightmap.problems.writeFailed", "tiedostoa ei voitu kirjoittaa"},
            {"heightmap.problems.wrongFormat", "se ei ole valittua muotoa"},
            {"heightmap.problems.damaged", "tiedosto on vioittunut tai katkennut"},
            {"heightmap.problems.tooLarge",
             "sen sivulla on yli 16 385 näytettä tai se ei mahdu muistiin"},
            {"heightmap.problems.badRange", "sen korkeusaluetta kuvaava teksti ei kelpaa"},
            {"heightmap.problems.rawSize",
             "RAW-korkeuskartassa on 2 x n x n tavua, n x n 16-bittistä näytettä"},
            {"heightmap.problems.notFinite",
             "siinä on korkeuksia, jotka eivät ole äärellisiä lukuja"},
            {"heightmap.problems.unknownChannels",
             "sen kanavista ei selviä, mikä sisältää korkeudet"},
            {"heightmap.problems.building", "maastoa rakennetaan vielä"},
            {"heightmap.problems.rebuilt",
             "maasto rakennettiin uudelleen tiedoston lukemisen aikana"},
            {"heightmap.problems.unexpected", "odottamaton virhe keskeytti sen"},
            {"saveLoad.headers.project", "Projekti"},
            {"saveLoad.fields.save", "Tallenna projekti"},
            {"saveLoad.fields.saveAs", "Tallenna projekti nimellä"},
            {"saveLoad.fields.open", "Avaa projekti"},
            {"project.untitled", "Nimetön"},
            {"project.filter", "Ridgemere-projektit (*.ridgemere)"},
            {"project.unsaved.title", "Tallentamattomia muutoksia"},
            {"project.unsaved.question",
             "Tallennetaanko muutokset kohteeseen %1 ennen kuin ne menetetään?"},
            {"project.buttons.save", "Tallenna"},
            {"project.buttons.discard", "Hylkää"},
            {"project.buttons.cancel", "Peruuta"},
            {"project.recovery.title", "Tallentamatonta työtä löytyi"},
            {"project.recovery.question",
             "Editori sulkeutui tallentamatta kohteen %1 muutoksia. Palautetaanko maasto "
             "sellaisena kuin se oli %2?"},
            {"project.buttons.restore", "Palauta"},
            {"project.errors.open", "Projektia %1 ei voitu avata: %2."},
            {"project.errors.save", "Projektia ei voitu tallentaa tiedostoon %1: %2."},
            {"project.problems.unreadable", "tiedostoa ei voi lukea"},
            {"project.problems.notADatabase", "se ei ole projektitiedosto"},
            {"project.problems.damaged", "tiedosto on vioittunut tai katkennut"},
            {"project.problems.otherApplication", "se on toisen ohjelman tietokanta"},
            {"project.problems.newerVersion", "se on tallennettu editorin uudemmalla versiolla"},
            {"project.problems.badTerrain", "sen maaston koko tai ruudukko ei kelpaa"},
            {"project.problems.missingChunk", "osa maastosta puuttuu"},
            {"project.problems.badChunk", "osa maastosta on vioittunut tai väärän kokoinen"},
            {"project.problems.indexOutOfRange", "osa maastosta viittaa pisteisiin, joita ei ole"},
            {"project.problems.nonFinite", "maasto sisältää virheellisiä lukuja"},
            {"project.problems.writeFailed", "tiedostoa ei voitu kirjoittaa"},
            {"viewport.needsOpenGl",
             "3D-näkymä tarvitsee OpenGL 3.3:n (core-profiili), jota tässä ei ole saatavilla."},
        },
    };
    // Like the English table, this one is built once and then shared, so the pointer that tables()
    // takes to it stays valid.
    return table;
}

// The one list of languages. Everything that chooses or lists a language goes through it, so a
// table that is not entered here cannot be selected, is not listed by textTables() and is refused
// by hasTextTable(). It is returned by reference because callers take iterators and spans from it.
const std::array<const TextTable*, 2>& tables() {
    // The first call builds both text tables before the array is complete, which is why a static
    // initialiser elsewhere can already ask for a language. Adding a language means raising the
    // size here and in the return type together with adding the pointer. A size larger than the
    // list would leave a null pointer at the end, and the loops below dereference every element
    // without a check.
    static const std::array<const TextTable*, 2> all{&english(), &finnish()};
    return all;
}

}  // namespace

// Returns a pointer so that a missing key (null) can be told from a key whose text is empty, which
// a plain view could not show. The pointer leads into the table's own entry, so it is valid only
// as long as the table is, and the caller must not free it. A miss is not logged here; text() does
// that, so this is the quiet way to probe for a key.
const std::string_view* TextTable::find(std::string_view dottedKey) const {
    // Scans the entries in order and compares whole keys exactly, including case. A prefix such as
    // "toolbar" finds nothing, though many keys begin with it. If a key were entered twice, the
    // first row would win and the second would never be shown. The cost grows with the length of
    // the table, which matters to code that looks up texts in a tight loop.
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const TextEntry& e) { return e.key == dottedKey; });
    // The end test has to come before the entry is touched, because the end iterator refers to no
    // entry.
    return entry == entries_.end() ? nullptr : &entry->text;
}

// Lists the languages in the order of tables(), English first. The span only refers to the static
// array and copies neither the array nor the tables, so it is cheap to pass around and remains
// valid after the call. The element type makes both the pointers and the tables read-only for the
// caller.
std::span<const TextTable* const> textTables() {
    return tables();
}

// Tells whether a language id names a table of its own. Ask here, not textTable(), when an unknown
// id must be noticed: textTable("sv") quietly yields the English table, while this returns false.
// The id must match exactly, so a regional form such as "fi-FI" is not recognised as Finnish.
bool hasTextTable(std::string_view languageId) {
    // tables() is called twice, and the two iterators form one range only because both calls
    // return a reference to the same array. Were it to return a copy, begin and end would belong
    // to different arrays.
    return std::any_of(tables().begin(), tables().end(),
                       [&](const TextTable* table) { return table->id() == languageId; });
}

// Always yields a usable table, so callers need no null check. With "fi" the loop passes the
// English table, matches the second one and returns it; with "sv" it runs to the end and the
// English table is returned. No warning is logged for the fallback, and the only sign of it is
// that the id of the returned table differs from the one asked for.
const TextTable& textTable(std::string_view languageId) {
    for (const TextTable* table : tables()) {
        // Compares the id the table was built with, not its "_id" row, which is an ordinary text.
        // The two are written separately in each table and have to be changed together.
        if (table->id() == languageId) {
            return *table;
        }
    }
    // This is the same object that stands first in tables(), so a fallback and a direct request
    // for "en" give identical references.
    return english();
}

// Returns a string of its own instead of a view, so the caller can fill in places such as {file}
// without touching the shared table. A key missing from the given table gives the key itself,
// which keeps the interface working and makes the gap visible on screen: an unknown "toolbar.help"
// is shown as exactly that.
std::string text(const TextTable& table, std::string_view dottedKey) {
    // Tests the pointer and not the text behind it, so an entry that is present but empty is
    // returned as an empty string without a warning.
    if (const std::string_view* found = table.find(dottedKey)) {
        return std::string(*found);
    }
    // The views are turned into strings first because joining with + needs a std::string operand
    // here. The message names the table as well as the key, since a key may be missing from one
    // language only. Nothing remembers earlier misses, so a missing key that is asked for
    // repeatedly is logged each time.
    logWarning("The \"" + std::string(table.id()) + "\" texts have no key \"" +
               std::string(dottedKey) + "\"");
    // The result is a copy, so it does not depend on how long the caller's key lives.
    return std::string(dottedKey);
}

// Gives the keys in table order, starting with "_id" and "_name", which are ordinary rows and not
// filtered out. Keys are neither sorted nor stripped of duplicates, so two tables can be compared
// directly for both content and order. Comparing the result for each table in textTables() shows
// whether a translation has fallen behind.
std::vector<std::string_view> textKeys(const TextTable& table) {
    std::vector<std::string_view> keys;
    // The number of keys is known in advance, one for each entry, so a single allocation is enough
    // for the loop below.
    keys.reserve(table.entries().size());
    for (const TextEntry& entry : table.entries()) {
        // Only a view is stored, not the characters, so the returned list must not be used after
        // the table it came from is gone. The tables reached through textTable() and textTables()
        // are static and leave callers free to keep the list.
        keys.push_back(entry.key);
    }
    return keys;
}

// Builds a label from a title, a value and a unit. The title is expected to be translated already,
// because no table is passed in. The number takes the form formatNumber() gives it, whatever
// language is in use, and the colon is the same for all languages.
std::string composeLabel(std::string_view title, double value, std::string_view unit) {
    // The unit follows the number with no space between them, so a caller that wants one puts it
    // at the start of the unit: " m" and not "m". An empty unit adds nothing, and the label then
    // ends with the number. The title is made a std::string first so that the following +
    // operations append to it.
    return std::string(title) + ": " + formatNumber(value) + std::string(unit);
}

}  // namespace ridgemere
