// The page's JavaScript: ES modules in the browser (the page, its worker and service worker) and
// the build's assembler under Node. ESLint's recommended rules, which catch real faults (an
// undefined name, an unused variable, an unreachable branch), and no rules of layout.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['src/web/site/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.worker },
    },
  },
  {
    files: ['src/web/**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.node },
  },
];
