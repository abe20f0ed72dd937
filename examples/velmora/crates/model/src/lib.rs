//! The project model: tracks of notes on a sample clock.

use velmora_midi::note_name;
use velmora_time::SampleRate;

/// One note of a track, starting at a time in milliseconds.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Note {
    pub start_millis: u64,
    pub pitch: u8,
}

#[derive(Clone, Debug, Default, PartialEq)]
pub struct Track {
    pub name: String,
    pub gain: f32,
    pub notes: Vec<Note>,
}

#[derive(Clone, Debug, PartialEq)]
pub struct Project {
    pub name: String,
    pub sample_rate: SampleRate,
    pub tracks: Vec<Track>,
}

impl Project {
    pub fn new(name: &str) -> Self {
        Project {
            name: name.to_string(),
            sample_rate: SampleRate(48_000),
            tracks: Vec::new(),
        }
    }

    /// The sample at which the last note of any track starts.
    pub fn last_note_sample(&self) -> u64 {
        self.tracks
            .iter()
            .flat_map(|track| &track.notes)
            .map(|note| self.sample_rate.samples_in_millis(note.start_millis))
            .max()
            .unwrap_or(0)
    }

    /// The names of the notes of a track, in order.
    pub fn note_names(track: &Track) -> Vec<String> {
        track
            .notes
            .iter()
            .map(|note| note_name(note.pitch))
            .collect()
    }
}

#[cfg(test)]
mod tests {
    use super::{Note, Project, Track};

    #[test]
    fn finds_the_last_note() {
        let mut project = Project::new("demo");
        assert_eq!(project.last_note_sample(), 0);
        project.tracks.push(Track {
            name: "lead".to_string(),
            gain: 1.0,
            notes: vec![
                Note {
                    start_millis: 500,
                    pitch: 60,
                },
                Note {
                    start_millis: 100,
                    pitch: 64,
                },
            ],
        });
        assert_eq!(project.last_note_sample(), 24_000);
        assert_eq!(Project::note_names(&project.tracks[0]), ["C4", "E4"]);
    }
}
