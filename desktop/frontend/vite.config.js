// Builds the page into dist/: index.html plus, under assets/, one script (Bootstrap's bundle
// followed by the page's code), one style sheet (Bootstrap's followed by the page's rules) and the
// Nunito font, each named with a lowercase hex content hash so that the program can cache nothing
// stale. The output depends only on the sources and the lock file.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { defineConfig } from "vite";

const require = createRequire(import.meta.url);

// Bootstrap's script bundle as shipped, without its source-map comment (the map is not served).
function bootstrapBundle() {
  const file = require.resolve("bootstrap/dist/js/bootstrap.bundle.min.js");
  return readFileSync(file, "utf8").replace(/\n?\/\/# sourceMappingURL=\S+\s*$/, "");
}

// Puts Bootstrap's bundle in front of the page's entry script once everything else is done, so
// that the bundle stays byte for byte what Bootstrap ships (the build's own passes would wrap it
// as a CommonJS module), then names the script by the hash of its final bytes.
function prependBootstrap() {
  const bundle = bootstrapBundle();
  return {
    name: "mirvale-prepend-bootstrap",
    enforce: "post",
    generateBundle(_options, output) {
      for (const [oldName, chunk] of Object.entries(output)) {
        if (chunk.type !== "chunk" || !chunk.isEntry) continue;
        const code = bundle + "\n" + chunk.code;
        const newName = `assets/index.${contentHash(code)}.js`;
        delete output[oldName];
        output[newName] = { ...chunk, fileName: newName, code };
        for (const file of Object.values(output)) {
          if (file.type === "asset" && file.fileName.endsWith(".html")) {
            file.source = String(file.source).replaceAll(`/${oldName}`, `/${newName}`);
          }
        }
      }
    },
  };
}

function contentHash(text) {
  return createHash("sha256").update(text).digest("hex").slice(0, 8);
}

export default defineConfig({
  base: "/",
  logLevel: "warn",
  plugins: [prependBootstrap()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    // The page's own code is small and stays readable; Bootstrap's files come minified already.
    minify: false,
    cssMinify: "esbuild",
    target: "es2020",
    rollupOptions: {
      output: {
        hashCharacters: "hex",
        entryFileNames: "assets/index.[hash:8].js",
        chunkFileNames: "assets/[name].[hash:8].js",
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? asset.name ?? "";
          if (name.endsWith(".woff2")) return "assets/nunito-v16-latin-regular.[hash:8].woff2";
          if (name.endsWith(".css")) return "assets/index.[hash:8].css";
          return "assets/[name].[hash:8][extname]";
        },
      },
    },
  },
});
