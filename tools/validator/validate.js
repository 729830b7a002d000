// Validates one glTF file with the Khronos validator and prints a one-line JSON summary.
// Exit code: 0 when the report has no errors, 1 when it has, 2 when validation could not run.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
if (!file) {
    console.error('usage: node validate.js <file.gltf|file.glb>');
    process.exit(2);
}

const bytes = new Uint8Array(fs.readFileSync(file));
validator
    .validateBytes(bytes, {
        uri: path.basename(file),
        format: file.endsWith('.glb') ? 'glb' : 'gltf',
        maxIssues: 50,
        // Exported files embed everything; any outside reference is a fault.
        externalResourceFunction: (uri) => Promise.reject(new Error(`unexpected external resource: ${uri}`)),
    })
    .then((report) => {
        const issues = report.issues;
        console.log(JSON.stringify({
            numErrors: issues.numErrors,
            numWarnings: issues.numWarnings,
            numInfos: issues.numInfos,
            messages: issues.messages.map((m) => `${m.severity} ${m.code} ${m.pointer || ''}: ${m.message}`),
        }));
        process.exit(issues.numErrors === 0 ? 0 : 1);
    })
    .catch((error) => {
        console.error(`validation failed to run: ${error}`);
        process.exit(2);
    });
