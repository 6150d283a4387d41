// The wizard's step panel as the board paints it: its colours, which steps
// light which, and the words a screen reader hears for a colour.

export const COLOURS = ['grey', 'aqua', 'lime', 'yellow', 'red'];

// Outcomes the user chose rather than suffered: yellow like an abort.
const CHOSEN_OUTCOMES = new Set(['declined', 'aborted', 'ISP stage only']);

// Lit steps lime, the rest of a run aqua, an abort yellow, a failure red,
// nothing lit grey.
export function stepColour(step) {
  if (step === 1) return 'yellow';
  if (step === 2) return 'red';
  if (step === 3) return 'grey';
  if ([4, 6, 34, 36, 39].includes(step)) return 'lime';
  return 'aqua';
}

export function outcomeColour(record) {
  if (record.outcome === 'programmed') return 'lime';
  return CHOSEN_OUTCOMES.has(record.outcome) ? 'yellow' : 'red';
}

// From the start of a run to the reset into the application.
export function isProgrammingStep(step) { return step >= 8 && step <= 30; }

// As the wizard tells a screen reader its lit panel.
export const COLOUR_WORDS = { aqua: 'current step, in progress', yellow: 'current step, interrupted',
                              red: 'current step, failed', lime: 'current step', grey: 'current step' };
