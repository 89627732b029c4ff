// The editor's page, before the editor starts: the picture files of the
// stored image, each drawn by the pictures tool's code in the module and
// offered as a PNG, and a PNG to import as a new picture file. Uses page.js's
// instance(), storedImage(), storeImage(), download() and say().
"use strict";

// A canvas of w x h RGB triples from the module's memory.
function rgbCanvas(heap, ptr, w, h) {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const img = new ImageData(w, h);
    for (let i = 0; i < w * h; i++) {
        img.data[4 * i] = heap[ptr + 3 * i];
        img.data[4 * i + 1] = heap[ptr + 3 * i + 1];
        img.data[4 * i + 2] = heap[ptr + 3 * i + 2];
        img.data[4 * i + 3] = 255;
    }
    c.getContext("2d").putImageData(img, 0, 0);
    return c;
}

// The RGBA pixels of a PNG file, as the browser decodes it.
async function pngPixels(file) {
    const bitmap = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    const c = document.createElement("canvas");
    c.width = bitmap.width;
    c.height = bitmap.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return ctx.getImageData(0, 0, c.width, c.height);
}

// The stored image in an instance of its own; null (with the reason shown)
// when it is refused.
async function picturesInstance() {
    const mod = await instance({});
    const FS = mod.FS;
    FS.mkdir("/pictures");
    FS.chdir("/pictures");
    const bytes = await storedImage();
    if (bytes) FS.writeFile("memory.img", bytes);
    const why = mod.ccall("web_pictures_open", "string", ["string"], ["memory.img"]);
    if (why) {
        say(why, true);
        return null;
    }
    return mod;
}

async function showPictureList() {
    const list = document.getElementById("picture-list");
    const note = document.getElementById("pictures-note");
    if (page.running) return;
    const mod = await picturesInstance();
    list.textContent = "";
    if (!mod) return;
    const { files, free } = JSON.parse(mod.ccall("web_pictures_list", "string", [], []));
    for (const f of files) {
        const li = document.createElement("li");
        li.dataset.name = f.name;
        const name = document.createElement("div");
        name.className = "name";
        name.textContent = f.name + "  " + f.size + " bytes";
        li.appendChild(name);
        if (f.picture) {
            const ptr = mod.ccall("web_pictures_render", "number", ["string", "number"], [f.name, 1]);
            const canvas = rgbCanvas(mod.HEAPU8, ptr, 128, 64);
            const img = document.createElement("img");
            img.alt = "the picture " + f.name;
            img.src = canvas.toDataURL("image/png");
            li.appendChild(img);
            const b = document.createElement("button");
            b.type = "button";
            b.className = "png";
            b.textContent = "Download " + f.png;
            b.addEventListener("click", () => canvas.toBlob((blob) => download(blob, f.png, "image/png"), "image/png"));
            li.appendChild(b);
        } else {
            const p = document.createElement("div");
            p.textContent = "not a picture";
            li.appendChild(p);
        }
        list.appendChild(li);
    }
    note.textContent = (files.length === 0 ? "No files yet" : files.length + (files.length === 1 ? " file" : " files")) +
        " in the stored memory image, " + free + " bytes free. Download a picture as a PNG, or bring a PNG in as a " +
        "new picture file (128 × 64 or 128 × 57 pixels; other sizes are scaled to fit).";
}

async function importPicture(file) {
    if (page.running) return;
    const typed = document.getElementById("import-name").value;
    let pixels;
    try {
        pixels = await pngPixels(file);
    } catch (e) {
        say(file.name + ": the browser cannot read it as a picture", true);
        return;
    }
    const mod = await picturesInstance();
    if (!mod) return;
    const size = pixels.width * pixels.height * 4;
    const ptr = mod._malloc(size);
    mod.HEAPU8.set(pixels.data, ptr);
    const fits = (pixels.width === 128 && (pixels.height === 64 || pixels.height === 57));
    const why = mod.ccall("web_pictures_import", "string", ["number", "number", "number", "string", "number", "number"],
        [ptr, pixels.width, pixels.height, typed, document.getElementById("import-dither").checked ? 1 : 0, fits ? 0 : 1]);
    mod._free(ptr);
    if (why) {
        say(file.name + ": " + why, true);
        return;
    }
    const mem = mod.ccall("web_pictures_memory", "number", [], []);
    const e = await storeImage(mod.HEAPU8.slice(mem, mem + IMAGE_SIZE));
    if (e) {
        say(file.name + ": " + e, true);
        return;
    }
    say(file.name + " is now the picture file " + typed.toUpperCase() + ".", false);
    await showPictureList();
}

window.showPictureList = showPictureList;
document.getElementById("import-file").addEventListener("change", (e) => {
    const f = e.target.files[0];
    e.target.value = "";
    if (f) importPicture(f);
});
